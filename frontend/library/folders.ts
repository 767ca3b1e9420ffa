// Folders of the library. Folders do not nest; a screenplay names its folder
// in every draft's `folderId`.
import { deleteRemoteItem, uploadFolder } from "../cloud/endpoints";
import { startWithoutWaiting } from "../cloud/background";
import type { ScriptSettings } from "../records/script-settings";
import { SettingsStore, idOfKey, storeDelete, storeGet, storeKeysWithPrefix, storeSave, storeSet } from "../storage/stores";
import { nowIso, randomId } from "../storage/util";
import { inSlices } from "./slices";
import { DELETED_KEY, type FolderListItem, type FolderRecord, type Tombstone } from "./types";

export const NEW_FOLDER_NAME = "New Folder";

export function folderKey(folderId: string): string {
  return `folder.${folderId}`;
}

/** The stored folders; those in `known` (by id) are taken as they are, not read again. */
export async function listFolders(known: ReadonlyMap<string, Pick<FolderRecord, "name">> = new Map()): Promise<FolderListItem[]> {
  // Read a slice at a time, not one round trip after another.
  const keys = await storeKeysWithPrefix(SettingsStore, "folder.");
  const unknown = keys.filter((key) => !known.has(idOfKey(key)));
  const read = await inSlices(unknown, (key) => storeGet<FolderRecord>(SettingsStore, key));
  const records = new Map<string, Pick<FolderRecord, "name"> | null>(unknown.map((key, i) => [key, read[i]]));
  const folders: FolderListItem[] = [];
  for (const key of keys) {
    const record = known.get(idOfKey(key)) ?? records.get(key);
    if (record) folders.push({ id: idOfKey(key), name: record.name });
  }
  return folders;
}

export async function createFolder(name = ""): Promise<[string, FolderListItem[]]> {
  const id = randomId(12);
  const record: FolderRecord = { name: name || NEW_FOLDER_NAME, lastModified: nowIso() };
  await storeSet(SettingsStore, folderKey(id), record);
  await storeSave(SettingsStore);
  startWithoutWaiting(uploadFolder(id));
  return [id, await listFolders()];
}

/** Renames a stored folder; an unknown id changes nothing. */
export async function renameFolder(folderId: string, name: string): Promise<FolderListItem[]> {
  const record = await storeGet<FolderRecord>(SettingsStore, folderKey(folderId));
  if (!record) return listFolders();
  record.name = name;
  record.lastModified = nowIso();
  await storeSet(SettingsStore, folderKey(folderId), record);
  await storeSave(SettingsStore);
  startWithoutWaiting(uploadFolder(folderId));
  return listFolders();
}

/** Deletes a folder; its screenplays go to the top level unchanged otherwise. */
export async function deleteFolder(folderId: string): Promise<FolderListItem[]> {
  await storeDelete(SettingsStore, folderKey(folderId));
  for (const key of await storeKeysWithPrefix(SettingsStore, "settings.")) {
    const settings = await storeGet<ScriptSettings>(SettingsStore, key);
    if (settings && settings.folderId === folderId) {
      settings.folderId = "";
      await storeSet(SettingsStore, key, settings);
    }
  }
  const deleted = (await storeGet<Tombstone[]>(SettingsStore, DELETED_KEY)) ?? [];
  deleted.push(`folder.${folderId}`);
  await storeSet(SettingsStore, DELETED_KEY, deleted);
  await storeSave(SettingsStore);
  startWithoutWaiting(deleteRemoteItem("folder", folderId));
  return listFolders();
}

/** Re-creates a folder that a script still names. */
export async function ensureFolder(folderId: string): Promise<void> {
  if (await storeGet<FolderRecord>(SettingsStore, folderKey(folderId))) return;
  await storeSet(SettingsStore, folderKey(folderId), { name: NEW_FOLDER_NAME, lastModified: nowIso() });
  await storeSave(SettingsStore);
}

/** Sorts in place by lower-cased name in character-code order. */
export function sortByName<T extends { name: string }>(list: T[]): T[] {
  let keys: string[];
  try {
    // Lower-cased once per item: ten thousand folders would lower-case each
    // name a dozen times inside the comparison.
    keys = list.map((item) => item.name.toLowerCase());
  } catch {
    // A list that cannot be sorted is shown as it came.
    return list;
  }
  const order = keys.map((_, i) => i).sort((a, b) => (keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : a - b));
  const items = order.map((i) => list[i]);
  items.forEach((item, i) => (list[i] = item));
  return list;
}
