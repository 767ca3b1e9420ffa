// The users known on this device and the sign-in screen's theme.
import { supportEmail } from "../build-settings";
import { BaseDirectory } from "../host/api";
import { mkdir, readDir, remove } from "../host/fs";
import { announceLibraryRebuilt, rebuildLibraryIfLost } from "../library/rebuild";
import { createScreenplay } from "../library/scripts";
import type { ScriptSettings } from "../records/script-settings";
import type { UserRecord } from "../records/user-record";
import { gettingStartedDocument } from "./getting-started";
import { logFailure } from "./log";
import { writeScriptFile } from "./script-file";
import {
  AppStore,
  CharactersStore,
  SettingsStore,
  StoreHandle,
  dropUserStores,
  setUserStores,
  settingsStorePath,
  storeClear,
  storeGet,
  storeSave,
  storeSet,
} from "./stores";
import { GLOBAL_KEY, decryptUserRecord, readUserRecord, writeUserRecord, type GlobalEntry } from "./user-record";
import { randomId } from "./util";

export interface StoredUser {
  id: string;
  email: string;
  name: string;
}

const SAMPLE_LOGLINE =
  "Two astronauts investigate a disturbance aboard their space station, while the script " +
  "shares tips for writing screenplays with Tessolane Screenwriting.";

async function storedUserIds(): Promise<string[]> {
  const ids = await storeGet<string[]>(AppStore, "storedUsers");
  return Array.isArray(ids) ? ids : rebuildStoredUsers();
}

/**
 * Without a list (the device store was damaged, emptied or removed), the
 * writers of this device are found again by their folders: a folder whose
 * index holds an encrypted user record that this build can read.
 */
async function rebuildStoredUsers(): Promise<string[]> {
  let folders: string[];
  try {
    folders = (await readDir("", { baseDir: BaseDirectory.AppData }))
      .filter((entry) => entry.isDirectory && !entry.isSymlink && !entry.name.startsWith("."))
      .map((entry) => entry.name)
      .sort();
  } catch (error) {
    logFailure("Error looking for the writers of this device:", error);
    return [];
  }
  const found: string[] = [];
  for (const id of folders) {
    try {
      const entry = await storeGet<GlobalEntry>(new StoreHandle(settingsStorePath(id)), GLOBAL_KEY);
      if (entry && typeof entry.tsln === "string" && (await decryptUserRecord(entry.tsln))) found.push(id);
    } catch {
      // Not a writer's folder, or one this build cannot read.
    }
  }
  if (found.length > 0) {
    await storeSet(AppStore, "storedUsers", found);
    await storeSave(AppStore);
  }
  return found;
}

/** Users whose record on this device is encrypted, in the order they were added. */
export async function listStoredUsers(): Promise<StoredUser[]> {
  try {
    const users: StoredUser[] = [];
    for (const id of await storedUserIds()) {
      const entry = await storeGet<GlobalEntry>(new StoreHandle(settingsStorePath(id)), GLOBAL_KEY);
      if (!entry || typeof entry.tsln !== "string") continue;
      const record = await decryptUserRecord(entry.tsln);
      users.push({ id: record.id, email: record.email, name: record.name });
    }
    return users;
  } catch (error) {
    logFailure("Error fetching users", error);
    return [];
  }
}

/** Makes a user current; without an id, the one stored as `user`. */
export async function selectUser(userId: string | null = null): Promise<boolean> {
  // The device's own entries are read beside the user's, not after it.
  const reads = readDeviceEntries();
  let id = userId;
  if (!id) {
    const stored = await storeGet<string>(AppStore, "user");
    if (typeof stored !== "string" || stored === "") return false;
    id = stored;
  } else {
    // The stored user needs no writing back.
    await storeSet(AppStore, "user", id);
    await storeSave(AppStore);
  }
  await initUserStores(id, reads);
  return true;
}

interface DeviceEntries {
  deviceId: Promise<string | null>;
  knownUsers: Promise<string[]>;
}

function readDeviceEntries(): DeviceEntries {
  const deviceId = storeGet<string>(AppStore, "deviceId");
  const knownUsers = storedUserIds();
  deviceId.catch(() => {});
  knownUsers.catch(() => {});
  return { deviceId, knownUsers };
}

/** Prepares a user's data on this device; the first time also the sample screenplay. */
export async function initUserStores(userId: string, { deviceId, knownUsers }: DeviceEntries = readDeviceEntries()): Promise<void> {
  // Each step waits for the one before it; the two reads may already be in.
  try {
    if (!(await deviceId)) await storeSet(AppStore, "deviceId", randomId(9));
    await mkdir(`${userId}/scripts`, { baseDir: BaseDirectory.AppData, recursive: true });
    setUserStores(userId);
    // Saving loads both stores and makes sure their files exist.
    await storeSave(CharactersStore);
    await storeSave(SettingsStore);
    const rebuilt = await rebuildLibraryIfLost(userId);
    if (rebuilt) announceLibraryRebuilt(rebuilt);
    const users = await knownUsers;
    if (!users.includes(userId)) {
      users.push(userId);
      await createGettingStartedScript();
      await storeSet(AppStore, "storedUsers", users);
      await storeSave(AppStore);
    }
  } catch (error) {
    logFailure("Could not initialize stores", error);
  }
}

export async function createGettingStartedScript(): Promise<void> {
  const [id] = await createScreenplay("");
  const key = `settings.${id}`;
  const settings = await storeGet<ScriptSettings>(SettingsStore, key);
  if (!settings) throw new Error(`settings of the new screenplay ${id} are missing`);
  settings.titlePage.title = "Getting Started";
  settings.titlePage.author = "Tessolane Screenwriting";
  settings.titlePage.includeEmail = true;
  settings.titlePage.email = supportEmail();
  settings.logline = SAMPLE_LOGLINE;
  settings.pageCount = 2.8;
  await storeSet(SettingsStore, key, settings);
  await storeSave(SettingsStore);
  await writeScriptFile(id, gettingStartedDocument());
}

/** Ends the session; the user's data stays so they can come back. */
export async function logOut(): Promise<true> {
  const record = await readUserRecord();
  if (record) {
    record.token = "";
    await writeUserRecord(record);
    await storeSave(SettingsStore);
  }
  await storeSet(AppStore, "user", null);
  await storeSave(AppStore);
  dropUserStores();
  return true;
}

/** Removes a user and everything they kept on this device. */
export async function eraseUserData(userId: string): Promise<void> {
  if (!userId) return;
  const users = (await storedUserIds()).filter((id) => id !== userId);
  await storeSet(AppStore, "storedUsers", users);
  await storeSave(AppStore);
  setUserStores(userId);
  try {
    await storeClear(CharactersStore);
    await storeClear(SettingsStore);
    await storeSave(CharactersStore);
    await storeSave(SettingsStore);
  } finally {
    dropUserStores();
  }
  try {
    await remove(userId, { baseDir: BaseDirectory.AppData, recursive: true });
  } catch (error) {
    logFailure("Failed to delete folder:", error);
  }
}

export async function saveLoginTheme(colour: string, dark: boolean, texture: string): Promise<true> {
  await storeSet(AppStore, "themeColor", colour);
  await storeSet(AppStore, "backgroundImage", texture);
  await storeSet(AppStore, "darkMode", dark);
  await storeSave(AppStore);
  return true;
}

/** [colour, texture, dark] of the sign-in screen, or nulls when none is stored. */
export async function loadAppTheme(): Promise<[string, string, boolean] | [null, null, null]> {
  // Three reads side by side: one round trip to the host instead of three.
  const [colour, texture, dark] = await Promise.all([
    storeGet<string>(AppStore, "themeColor"),
    storeGet<string>(AppStore, "backgroundImage"),
    storeGet<boolean>(AppStore, "darkMode"),
  ]);
  if (!colour) return [null, null, null];
  return [colour, texture as string, dark as boolean];
}

export async function saveAppTheme(record: Pick<UserRecord, "themeColor" | "backgroundImage" | "darkMode">): Promise<true> {
  await storeSet(AppStore, "themeColor", record.themeColor);
  await storeSet(AppStore, "backgroundImage", record.backgroundImage);
  await storeSet(AppStore, "darkMode", record.darkMode);
  await storeSave(AppStore);
  return true;
}
