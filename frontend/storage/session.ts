// The session records: the signed-in user's record and the open script's
// settings, as the screens load and store them.
import { conformToTemplate } from "../records/conform";
import { DEFAULT_SCRIPT_SETTINGS, newScriptSettings, type ScriptSettings } from "../records/script-settings";
import { DEFAULT_USER_RECORD, newUserRecord, type UserRecord } from "../records/user-record";
import { uploadScreenplaySettings, uploadUserSettings } from "../cloud/endpoints";
import { SettingsStore, storeGet, storeSave, storeSet } from "./stores";
import { currentScriptId, readUserRecord, writeUserRecord } from "./user-record";
import { randomId } from "./util";

/** What stands for the settings when no script is open: an empty object. */
export type NoSettings = { [K in keyof ScriptSettings]?: undefined };

export function isScriptSettings(value: ScriptSettings | NoSettings | null | undefined): value is ScriptSettings {
  return !!value && typeof value === "object" && "titlePage" in value && value.titlePage !== undefined;
}

/**
 * A screenplay made by "New Screenplay" and never saved since: it has no
 * script file yet, and that is no fault (it opens as a new script).
 */
export function isNeverSavedScreenplay(settings: ScriptSettings | NoSettings | null | undefined): boolean {
  return isScriptSettings(settings) && settings.revision === 1 && settings.version === 1 && !settings.lastCloudSave;
}

export function settingsKey(scriptId: string): string {
  return `settings.${scriptId}`;
}

/** The stored settings conformed to the defaults, or {} when there are none. */
export async function loadScriptSettings(scriptId: string): Promise<ScriptSettings | NoSettings> {
  const settings = await storeGet<ScriptSettings>(SettingsStore, settingsKey(scriptId));
  if (!settings || typeof settings !== "object" || Array.isArray(settings)) return {};
  if (!settings.baseId) {
    // Every draft must belong to a screenplay.
    settings.baseId = randomId(12);
    await storeSet(SettingsStore, settingsKey(scriptId), settings);
    await storeSave(SettingsStore);
  }
  conformToTemplate(settings, DEFAULT_SCRIPT_SETTINGS);
  return settings;
}

export async function loadSession(): Promise<[UserRecord, ScriptSettings | NoSettings]> {
  if (!SettingsStore) return [newUserRecord(), newScriptSettings()];
  const user = (await readUserRecord()) ?? newUserRecord();
  conformToTemplate(user, DEFAULT_USER_RECORD);
  const settings = user.currentId ? await loadScriptSettings(user.currentId) : {};
  return [user, settings];
}

export async function saveUserRecord(record: UserRecord, upload = false): Promise<void> {
  await writeUserRecord(record);
  await storeSave(SettingsStore);
  if (upload) await uploadUserSettings();
}

/**
 * Stores the settings of the current script. With a record, that record
 * names the script (getting a new id when it has none) and is written
 * keeping the stored token.
 */
export async function saveScriptSettings<T extends ScriptSettings | NoSettings | null>(
  settings: T,
  record: UserRecord | null = null,
  upload = false,
): Promise<T> {
  let scriptId: string;
  if (record) {
    if (!record.currentId) record.currentId = randomId(12);
    scriptId = record.currentId;
    await writeUserRecord(record, false);
  } else {
    scriptId = await currentScriptId();
    if (!scriptId) return settings;
  }
  if (settings) await storeSet(SettingsStore, settingsKey(scriptId), settings);
  await storeSave(SettingsStore);
  if (upload) {
    await uploadUserSettings();
    await uploadScreenplaySettings(scriptId);
  }
  return settings;
}
