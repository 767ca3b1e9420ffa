// The start-up steps before the first view: open the last user's stores,
// choose the first view, report the version, apply the theme.
import { notifyVersion } from "../../cloud/endpoints";
import { getVersion } from "../../host/app";
import { newScriptSettings } from "../../records/script-settings";
import { newUserRecord, type UserRecord } from "../../records/user-record";
import { loadAppTheme, selectUser } from "../../storage/device-users";
import { logFailure } from "../../storage/log";
import { readScriptFileAhead } from "../../storage/script-file";
import { loadSession } from "../../storage/session";
import { holdSaves, takeHeldSaves, type StoreHandle } from "../../storage/stores";
import type { UpdateInfo } from "../../host/api";
import type { OpenScriptSettings } from "../settings-context";
import { applyTheme } from "./theme";
import { isTokenExpired } from "./token";
import { startUpdateCheck } from "./update";

export type ViewName = "login" | "profile" | "editor";

export interface Session {
  record: UserRecord;
  settings: OpenScriptSettings;
}

/** Whether the stored session lets the user past the sign-in view. */
export function needsSignIn(found: boolean, token: unknown): boolean {
  if (!found || typeof token !== "string") return true;
  return token !== "" && isTokenExpired(token);
}

/** Sets the record's `appView` (and, for the sign-in view, the device's theme). */
export async function chooseFirstView(
  found: boolean,
  record: UserRecord,
  signInTheme: () => ReturnType<typeof loadAppTheme> = loadAppTheme,
): Promise<void> {
  if (needsSignIn(found, record.token)) {
    record.appView = "login";
    try {
      const [colour, texture, dark] = await signInTheme();
      if (colour !== null) {
        record.themeColor = colour;
        if (typeof texture === "string") record.backgroundImage = texture;
        if (typeof dark === "boolean") record.darkMode = dark;
      }
    } catch (error) {
      logFailure("Error loading the sign-in theme:", error);
    }
  } else if (!record.currentId) {
    record.appView = "profile";
  }
}

/** The last user's records, or fresh defaults when there is none or they cannot be read. */
export async function openLastSession(): Promise<Session & { found: boolean }> {
  try {
    const found = await selectUser();
    const [record, settings] = await loadSession();
    return { found, record, settings };
  } catch (error) {
    logFailure("Error opening the last session:", error);
    return { found: false, record: newUserRecord(), settings: newScriptSettings() };
  }
}

/** Tells the web service which version runs; nobody waits for it. */
export function reportVersion(): void {
  Promise.resolve()
    .then(getVersion)
    .then((version) => notifyVersion(version))
    .catch((error) => logFailure("Failed to send app version", error));
}

/** Steps up to the theme; the update check and the first view follow in the root. */
export async function prepareSession(): Promise<Session> {
  // Read beside the session: only the sign-in view needs it, and it changes nothing.
  const signInTheme = loadAppTheme();
  signInTheme.catch(() => {});
  const { found, record, settings } = await openLastSession();
  await chooseFirstView(found, record, () => signInTheme);
  if (!needsSignIn(found, record.token) && record.token !== "") reportVersion();
  applyTheme(record.themeColor, record.darkMode, record.backgroundImage);
  // The editor's script is read while the editor's code loads.
  if (record.appView === "editor" && record.currentId) readScriptFileAhead(record.currentId);
  return { record, settings };
}

/** The start-up reads under way: the update check beside the session's steps. */
export interface BegunStartup {
  checking: Promise<UpdateInfo | null>;
  session: Promise<Session>;
  /** The stores whose saves start-up holds back, once the session's steps are over. */
  heldSaves: Promise<StoreHandle[]>;
}

let begun: BegunStartup | null = null;

/**
 * Sends start-up's first requests. The page calls it before its first
 * render, so the host answers while the first frame is drawn.
 */
export function beginStartup(): void {
  begun ??= startNow();
}

/** The start-up begun before the first render, or one begun now; each is taken once. */
export function takeStartup(): BegunStartup {
  const taken = begun ?? startNow();
  begun = null;
  return taken;
}

function startNow(): BegunStartup {
  // The store saves of start-up wait until the first view is painted, and the
  // update check's request runs beside the session's reads: nothing is shown
  // before the check is over either way.
  holdSaves();
  const checking = startUpdateCheck();
  const session = prepareSession();
  const heldSaves = session.then(takeHeldSaves, takeHeldSaves);
  session.catch(() => {});
  return { checking, session, heldSaves };
}
