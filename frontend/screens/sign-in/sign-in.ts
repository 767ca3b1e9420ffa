// Opening a user's session on this device after a sign-in, online or not.
import { notifyVersion } from "../../cloud/endpoints";
import { getVersion } from "../../host/app";
import type { UserRecord } from "../../records/user-record";
import { saveLoginTheme, selectUser } from "../../storage/device-users";
import { loadSession, saveUserRecord } from "../../storage/session";
import { logFailure } from "../../storage/log";
import type { OpenScriptSettings, RecordUpdate } from "../settings-context";
import { fetchUser, userFolderId } from "./account";

export interface SessionUpdaters {
  updateS: RecordUpdate<OpenScriptSettings>;
  updateGS: RecordUpdate<UserRecord>;
}

/**
 * Signs in the user the token belongs to: their stores become current, their
 * theme becomes the device's sign-in theme, and the library is asked for.
 * Raises on the first failure; what was done before stays done.
 */
export async function completeSignIn(token: string, { updateS, updateGS }: SessionUpdaters): Promise<void> {
  const user = await fetchUser(token);
  const id = userFolderId(user.id);
  await selectUser(id);
  const [record, settings] = await loadSession();
  record.themeColor = user.theme_color;
  record.darkMode = user.dark_mode;
  record.backgroundImage = user.background_image;
  await saveLoginTheme(user.theme_color, user.dark_mode, user.background_image);
  record.id = id;
  record.email = user.email;
  record.token = token;
  record.name = user.name;
  record.appView = "profile";
  record.cloudSave = user.cloud_save;
  await saveUserRecord(record);
  updateS(settings);
  updateGS(record);
  const version = await getVersion();
  notifyVersion(version).catch((error: unknown) => logFailure("Failed to send app version", error));
}

/** Opens a stored user's session without the web service, from now on. */
export async function openOfflineSession(userId: string, { updateS, updateGS }: SessionUpdaters): Promise<void> {
  await selectUser(userId);
  const [record, settings] = await loadSession();
  record.token = "";
  await saveUserRecord(record);
  updateS(settings);
  updateGS(record);
}
