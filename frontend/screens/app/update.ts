// The update step of the start-up: check, download with progress texts,
// install, relaunch. Every outcome ends as a text on the splash.
import type { DownloadEvent, UpdateInfo } from "../../host/api";
import { relaunch } from "../../host/process";
import { check, downloadAndInstall } from "../../host/updater";
import { failureText } from "../../storage/log";

/** How long "Checking for updates..." stays when there is no update. */
export const NO_UPDATE_STATUS_DELAY_MS = 2000;

/** The splash texts of a download, fed with the host's progress messages in order. */
export function downloadProgress(setStatus: (text: string) => void): (event: DownloadEvent) => void {
  let total: number | null = null;
  let sum = 0;
  return (event) => {
    switch (event.event) {
      case "Started":
        total = typeof event.data.contentLength === "number" ? event.data.contentLength : null;
        setStatus(total === null ? "Started Downloading" : `Started Downloading ${total} bytes`);
        break;
      case "Progress":
        sum += event.data.chunkLength;
        setStatus(total === null ? `Downloaded ${sum} bytes` : `Downloaded ${sum} from ${total}`);
        break;
      case "Finished":
        setStatus("Download Finished");
        break;
    }
  };
}

/** Sends the check; its answer waits for `runUpdateCheck`. */
export function startUpdateCheck(): Promise<UpdateInfo | null> {
  const checking = Promise.resolve().then(check);
  // Its failure is reported where it is awaited.
  checking.catch(() => {});
  return checking;
}

/**
 * Never throws. Resolves when the check is over: at once without an update,
 * after the download otherwise (where the install returns at all).
 */
export async function runUpdateCheck(
  setStatus: (text: string) => void,
  later: (fn: () => void, ms: number) => void = (fn, ms) => void setTimeout(fn, ms),
  checking?: Promise<UpdateInfo | null>,
): Promise<void> {
  try {
    const update = await (checking ?? check());
    if (!update) {
      later(() => setStatus("Loading..."), NO_UPDATE_STATUS_DELAY_MS);
      return;
    }
    console.log(`Found update ${update.version} from ${update.date} with notes ${update.body}`);
    await downloadAndInstall(update, downloadProgress(setStatus));
    setStatus("Update Installed");
    await relaunch();
  } catch (error) {
    setStatus(`Update check failed: ${failureText(error)}`);
    console.error("Update check failed:", error);
  }
}
