// Application updates.
import type { DownloadEvent, UpdateInfo } from "./api";
import { Channel } from "./channel";
import { invoke } from "./invoke";
import { platform } from "./os";

/** The newer release for this platform, or null when there is none. */
export function check(): Promise<UpdateInfo | null> {
  return invoke<UpdateInfo | null>("plugin:updater|check", { target: platform() });
}

/** Downloads, verifies and installs; progress arrives in order on `onEvent`. */
export function downloadAndInstall(update: UpdateInfo, onEvent: (event: DownloadEvent) => void = () => {}): Promise<void> {
  const channel = new Channel<DownloadEvent>(onEvent);
  return invoke("plugin:updater|download_and_install", { rid: update.rid, onEvent: channel });
}
