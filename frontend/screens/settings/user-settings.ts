// The user-level settings: theme, cloud saving, connection status and the
// two log-outs. They change the user record at once, unlike the document
// settings, which wait for the menu to close.
import { pingService } from "../../cloud/endpoints";
import { darkTwinName, lightTwinName } from "../../records/theme-tables";
import type { UserRecord } from "../../records/user-record";
import { logOut } from "../../storage/device-users";
import { confirmLeaving, hasCloseSave } from "../app/close";
import { formatShortDateTime } from "../ui/date-format";
import { isTokenExpired } from "../app/token";

export const PING_DELAY_MS = 1000;

/**
 * The user record with a new theme. A texture of the other mode is swapped
 * for its twin, so dark mode never shows a light texture and back.
 */
export function chooseTheme(user: UserRecord, colour: string, dark: boolean, texture: string, checked?: boolean): UserRecord {
  if (checked !== undefined) dark = checked;
  if (dark && !texture.includes("dark")) texture = darkTwinName(texture);
  if (!dark && texture.includes("dark")) texture = lightTwinName(texture);
  return { ...user, themeColor: colour, darkMode: dark, backgroundImage: texture };
}

/** Decided once when a settings screen opens. */
export function isNotLoggedIn(user: UserRecord): boolean {
  return user.token === "" || isTokenExpired(user.token);
}

export type StatusIcon = "pinging" | "connected" | "disconnected";

export interface StatusBox {
  icon: StatusIcon;
  text: string;
  /** What a press on the box does. */
  press: "ping" | "logOut" | "nothing";
}

export function statusBox(pinging: boolean, notLoggedIn: boolean, cloudSave: boolean, connected: boolean): StatusBox {
  const press = !cloudSave ? "nothing" : notLoggedIn ? "logOut" : "ping";
  if (pinging) return { icon: "pinging", text: "Pinging...", press };
  if (notLoggedIn && cloudSave) return { icon: "disconnected", text: "Not Logged In (Click to Authenticate)", press };
  if (cloudSave && connected) return { icon: "connected", text: "Connected", press };
  return { icon: "disconnected", text: "Not Connected", press };
}

export function lastCloudSaveLine(title: string, lastCloudSave: string): string {
  return `Last Cloud Save for ${title}: ${lastCloudSave ? formatShortDateTime(lastCloudSave) : "Never"}`;
}

/** Asks the service whether it answers; true only on its "Success!". */
export async function pingConnection(): Promise<boolean> {
  const answer = await pingService();
  return answer.message === "Success!";
}

/**
 * The shared log-out: show the sign-in view, store the records as they were
 * (so the stored view stays the one the user was in), then end the session.
 * Each step waits for the one before, so nothing is written after the
 * store handles are dropped.
 */
export async function logOutWith(
  user: UserRecord,
  updateGS: (next: UserRecord) => void,
  storeRecords: (before: UserRecord) => Promise<unknown>,
): Promise<void> {
  // The open script is saved first; when that fails and the writer keeps it open, nothing changes.
  if (hasCloseSave() && !(await confirmLeaving())) return;
  updateGS({ ...user, appView: "login" });
  await storeRecords(user);
  await logOut();
}
