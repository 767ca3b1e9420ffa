// Synchronisation of the local library with the web service: for each kind,
// compare the remote list with the local records, download what is newer
// remotely, delete what was deleted here, upload the rest.
import { listFolders } from "../library/folders";
import { listScripts } from "../library/scripts";
import { DELETED_KEY, type CharacterEntry, type Tombstone } from "../library/types";
import type { ScriptSettings } from "../records/script-settings";
import type { EditorStateJSON } from "../document/editor-state-json";
import { isPlainRecord } from "../records/deep";
import { logFailure } from "../storage/log";
import { isScriptSettings } from "../storage/session";
import { writeScriptFile } from "../storage/script-file";
import {
  CharactersStore,
  SettingsStore,
  idOfKey,
  storeGet,
  storeKeysWithPrefix,
  storeSave,
  storeSet,
} from "../storage/stores";
import {
  deleteRemoteItem,
  downloadScreenplayData,
  fetchFolders,
  fetchScreenplayDate,
  fetchScreenplayDates,
  uploadFolder,
  uploadScreenplay,
  type RemoteKind,
} from "./endpoints";
import type { ServiceAnswer } from "./request";

/** Called after a download with the message and the fresh list, after an upload with the message. */
export type Notifier = (message: string, list?: unknown[]) => void;
type ListFunction = () => Promise<unknown[]>;

/** One item of a remote list, as far as the client reads it. */
export interface RemoteItem {
  screenplay_id?: string;
  folder_id?: string;
  name?: string;
  version?: number;
  last_modified?: string;
}

interface DownloadedScreenplay {
  settings: ScriptSettings;
  screenplay: EditorStateJSON;
  characters: CharacterEntry[];
  blacklist: string[];
}

type Order = "remote" | "local" | "same";

const PLURAL: Record<RemoteKind, string> = { screenplay: "screenplays", folder: "folders" };
const PREFIX: Record<RemoteKind, string> = { screenplay: "settings.", folder: "folder." };

/** Milliseconds since 1970, NaN when the text is not a date. */
function millisOf(text: unknown): number {
  return typeof text === "string" || typeof text === "number" ? new Date(text).getTime() : NaN;
}

/** ISO 8601 text of a remote time; raises for a time that does not parse. */
function isoOf(text: unknown): string {
  return new Date(millisOf(text)).toISOString();
}

function compareTimes(remote: number, local: number): Order {
  // NaN compares neither way: copies that cannot be ordered count as the same.
  if (remote > local) return "remote";
  if (local > remote) return "local";
  return "same";
}

function compare(kind: RemoteKind, item: RemoteItem, local: { lastModified?: unknown; version?: unknown }): Order {
  if (kind === "screenplay") {
    const remoteVersion = Number(item.version ?? 0);
    const localVersion = Number(local.version ?? 0);
    if (remoteVersion > localVersion) return "remote";
    if (localVersion > remoteVersion) return "local";
  }
  return compareTimes(millisOf(item.last_modified), millisOf(local.lastModified));
}

export async function downloadScreenplay(
  id: string,
  item: RemoteItem,
  notifier: Notifier | null = null,
  listFunction: ListFunction | null = null,
): Promise<void> {
  try {
    const answer = await downloadScreenplayData(id);
    const { settings, screenplay, characters, blacklist } = answer.data as DownloadedScreenplay;
    settings.lastModified = isoOf(item.last_modified);
    if (item.version !== undefined && item.version !== null && Number(item.version) !== 0) {
      settings.version = item.version;
    }
    await Promise.all([
      storeSet(SettingsStore, `settings.${id}`, settings),
      writeScriptFile(id, screenplay),
      storeSet(CharactersStore, `characters.${id}`, characters),
      storeSet(CharactersStore, `blacklist.${id}`, blacklist),
    ]);
    notifier?.(`Downloaded screenplay "${settings.titlePage.title}"`, listFunction ? await listFunction() : undefined);
    await Promise.all([storeSave(SettingsStore), storeSave(CharactersStore)]);
  } catch (error) {
    logFailure("Error downloading screenplay:", error);
  }
}

export async function downloadFolder(
  id: string,
  item: RemoteItem,
  notifier: Notifier | null = null,
  listFunction: ListFunction | null = null,
): Promise<void> {
  try {
    await storeSet(SettingsStore, `folder.${id}`, { name: item.name, lastModified: isoOf(item.last_modified) });
    notifier?.(`Downloaded folder "${item.name}"`, listFunction ? await listFunction() : undefined);
    await storeSave(SettingsStore);
  } catch (error) {
    logFailure("Error downloading folder:", error);
  }
}

/** What an upload's message names, or null for an entry that is not a record of its kind. */
function labelOf(kind: RemoteKind, record: Record<string, unknown> | null): unknown {
  if (kind === "screenplay") return isScriptSettings(record as ScriptSettings | null) ? (record as unknown as ScriptSettings).titlePage.title : null;
  return isPlainRecord(record) ? record.name : null;
}

async function uploadKind(kind: RemoteKind, handled: string[], notifier: Notifier | null): Promise<boolean> {
  const started: Promise<void>[] = [];
  let failure: unknown = null;
  try {
    for (const key of await storeKeysWithPrefix(SettingsStore, PREFIX[kind])) {
      const id = idOfKey(key);
      if (handled.includes(id)) continue;
      const record = await storeGet<Record<string, unknown>>(SettingsStore, key);
      const label = labelOf(kind, record);
      if (label === null) {
        // One bad entry must not keep the others from the service.
        console.warn(`Skipping the malformed ${kind} entry ${key}`);
        continue;
      }
      const message = `Uploaded ${kind} "${String(label)}"`;
      const upload: Promise<ServiceAnswer> = kind === "screenplay" ? uploadScreenplay(id) : uploadFolder(id);
      started.push(upload.then(() => notifier?.(message)));
    }
  } catch (error) {
    failure = error;
  }
  // Every upload that was started runs to its end, even after a failure.
  for (const result of await Promise.allSettled(started)) {
    if (result.status === "rejected" && failure === null) failure = result.reason;
  }
  if (failure !== null) {
    logFailure(`Error uploading ${PLURAL[kind]} to database:`, failure);
    return false;
  }
  return true;
}

export function uploadScreenplays(handled: string[], notifier: Notifier | null = null): Promise<boolean> {
  return uploadKind("screenplay", handled, notifier);
}

export function uploadFolders(handled: string[], notifier: Notifier | null = null): Promise<boolean> {
  return uploadKind("folder", handled, notifier);
}

async function syncKind(
  kind: RemoteKind,
  fetchList: () => Promise<ServiceAnswer>,
  notifier: Notifier | null,
  download: (id: string, item: RemoteItem, notifier: Notifier | null, list: ListFunction) => Promise<void>,
  listFunction: ListFunction,
): Promise<boolean> {
  const handled: string[] = [];
  try {
    const answer = await fetchList();
    if (!("data" in answer)) return false;
    const tombstones = (await storeGet<Tombstone[]>(SettingsStore, DELETED_KEY)) ?? [];
    for (const item of answer.data as RemoteItem[]) {
      const id = String(kind === "screenplay" ? item.screenplay_id : item.folder_id);
      if (tombstones.includes(`${kind}.${id}`)) {
        await deleteRemoteItem(kind, id);
        continue;
      }
      const local = await storeGet<{ lastModified?: unknown; version?: unknown }>(SettingsStore, `${PREFIX[kind]}${id}`);
      const order = local ? compare(kind, item, local) : "remote";
      if (order === "remote") await download(id, item, notifier, listFunction);
      if (order !== "local") handled.push(id);
    }
  } catch (error) {
    logFailure(`Error comparing ${PLURAL[kind]} to database versions:`, error);
    return false;
  }
  return kind === "screenplay" ? uploadScreenplays(handled, notifier) : uploadFolders(handled, notifier);
}

export function syncScreenplays(notifier: Notifier | null = null): Promise<boolean> {
  return syncKind("screenplay", fetchScreenplayDates, notifier, downloadScreenplay, listScripts);
}

export function syncFolders(notifier: Notifier | null = null): Promise<boolean> {
  return syncKind("folder", fetchFolders, notifier, downloadFolder, listFolders);
}

/** Folders first; screenplays only when the folder pass succeeded. */
export async function syncAll(screenplayNotifier: Notifier | null = null, folderNotifier: Notifier | null = null): Promise<boolean> {
  if (!(await syncFolders(folderNotifier))) return false;
  return syncScreenplays(screenplayNotifier);
}

/** Refreshes one screenplay before it is opened, when the remote copy is newer. */
export async function syncScreenplay(id: string): Promise<boolean> {
  try {
    const answer = await fetchScreenplayDate(id);
    const item = answer.data as RemoteItem | null | undefined;
    if (!item || typeof item !== "object" || Object.keys(item).length === 0) return false;
    const local = await storeGet<ScriptSettings>(SettingsStore, `settings.${id}`);
    if (!local) throw new Error(`no local settings for screenplay ${id}`);
    if (compare("screenplay", item, local) === "remote") await downloadScreenplay(id, item);
    return true;
  } catch (error) {
    logFailure("Error syncing screenplay with database version:", error);
    return false;
  }
}

export const CloudSync = {
  syncAll,
  syncFolders,
  syncScreenplays,
  syncScreenplay,
  downloadScreenplay,
  downloadFolder,
  uploadFolders,
  uploadScreenplays,
};
