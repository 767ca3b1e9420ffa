// Synchronisation of the local library with the web service: for each kind,
// compare the remote list with the local records, download what is newer
// remotely, delete what was deleted here, upload the rest.
import { listFolders } from "../library/folders";
import { listScripts } from "../library/scripts";
import { DELETED_KEY, type CharacterEntry, type Tombstone } from "../library/types";
import { conformsToTemplate } from "../records/conform";
import { DEFAULT_SCRIPT_SETTINGS, type ScriptSettings } from "../records/script-settings";
import type { EditorStateJSON } from "../document/editor-state-json";
import { isPlainRecord } from "../records/deep";
import { isPlainFileName } from "../storage/file-names";
import { failureText, logFailure } from "../storage/log";
import { isNeverSavedScreenplay, isScriptSettings } from "../storage/session";
import { MissingScriptError, writeScriptFile } from "../storage/script-file";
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

// The fields the library reads from every settings record.
const LIBRARY_FIELDS = ["baseId", "folderId", "revision", "locked", "pageCount", "titlePage"] as const;

function isConformingSettings(settings: unknown): settings is ScriptSettings {
  return (
    isScriptSettings(settings as ScriptSettings | null) &&
    conformsToTemplate(settings, DEFAULT_SCRIPT_SETTINGS) &&
    LIBRARY_FIELDS.every((field) => field in (settings as object)) &&
    "title" in (settings as ScriptSettings).titlePage
  );
}

const isListOf = (value: unknown, item: (entry: unknown) => boolean) => Array.isArray(value) && value.every(item);

/**
 * The downloaded screenplay when it may replace the local one; raises with
 * the reason otherwise. The document must open as a stored script opens.
 */
async function checkedDownload(data: unknown): Promise<DownloadedScreenplay> {
  if (!isPlainRecord(data)) throw new Error("the answer holds no screenplay");
  const { settings, screenplay, characters = [], blacklist = [] } = data;
  if (!isConformingSettings(settings)) throw new Error("its settings are malformed");
  if (!isListOf(characters, isPlainRecord)) throw new Error("its character list is malformed");
  if (!isListOf(blacklist, (name) => typeof name === "string")) throw new Error("its blacklist is malformed");
  // The editor's model loads with the editor, not with the library.
  const { checkOpenableDocument } = await import("../editor/initial-document");
  try {
    checkOpenableDocument(screenplay);
  } catch (error) {
    throw new Error(`its document cannot be opened: ${failureText(error)}`);
  }
  return { settings, screenplay: screenplay as EditorStateJSON, characters: characters as CharacterEntry[], blacklist: blacklist as string[] };
}

/**
 * Lets the refresh before an opening be given up while it waits on the
 * service, never halfway through its writes: once given up, its download
 * replaces nothing.
 */
export class RefreshGate {
  private state: "waiting" | "writing" | "given up" = "waiting";

  /** Before the first write: false when the refresh has been given up. */
  beginWrites(): boolean {
    if (this.state === "given up") return false;
    this.state = "writing";
    return true;
  }

  /** True when given up; false when the writes have begun already. */
  giveUp(): boolean {
    if (this.state === "writing") return false;
    this.state = "given up";
    return true;
  }
}

/**
 * A copy from the service replaces the local one only when it is whole: a
 * readable document with conforming settings. The script file is written
 * before the entries that name it.
 */
export async function downloadScreenplay(
  id: string,
  item: RemoteItem,
  notifier: Notifier | null = null,
  listFunction: ListFunction | null = null,
  gate: RefreshGate | null = null,
): Promise<void> {
  let answer: ServiceAnswer;
  try {
    answer = await downloadScreenplayData(id);
    if (!("data" in answer)) throw new Error(answer.message);
  } catch (error) {
    logFailure("Error downloading screenplay:", error);
    return;
  }
  let copy: DownloadedScreenplay;
  try {
    copy = await checkedDownload(answer.data);
  } catch (error) {
    console.warn(`Kept the local copy of screenplay ${id}: the service's copy is not usable, ${failureText(error)}`);
    return;
  }
  try {
    const { settings, screenplay, characters, blacklist } = copy;
    settings.lastModified = isoOf(item.last_modified);
    if (item.version !== undefined && item.version !== null && Number(item.version) !== 0) {
      settings.version = item.version;
    }
    if (gate && !gate.beginWrites()) {
      console.warn(`Kept the local copy of screenplay ${id}: it was opened before the service's copy arrived`);
      return;
    }
    if (!(await writeScriptFile(id, screenplay))) throw new Error(`the script file of ${id} could not be written`);
    await Promise.all([
      storeSet(SettingsStore, `settings.${id}`, settings),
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
  if (typeof item.name !== "string") {
    console.warn(`Kept the local folder ${id}: the service's record has no name`);
    return;
  }
  try {
    await storeSet(SettingsStore, `folder.${id}`, { name: item.name, lastModified: isoOf(item.last_modified) });
    notifier?.(`Downloaded folder "${item.name}"`, listFunction ? await listFunction() : undefined);
    await storeSave(SettingsStore);
  } catch (error) {
    logFailure("Error downloading folder:", error);
  }
}

/** What an upload's message names, or null for an entry that is not a record of its kind. */
function labelOf(kind: RemoteKind, id: string, record: Record<string, unknown> | null): unknown {
  // An entry under an id that is no file name came from elsewhere; it names no script file.
  if (!isPlainFileName(id)) return null;
  if (kind === "screenplay") return isScriptSettings(record as ScriptSettings | null) ? (record as unknown as ScriptSettings).titlePage.title : null;
  return isPlainRecord(record) ? record.name : null;
}

/**
 * Uploads a screenplay; one made by "New Screenplay" and never saved has no
 * script file yet and waits for its first save, which uploads it.
 */
async function uploadStoredScreenplay(id: string, settings: ScriptSettings): Promise<ServiceAnswer | null> {
  try {
    return await uploadScreenplay(id);
  } catch (error) {
    if (error instanceof MissingScriptError && isNeverSavedScreenplay(settings)) return null;
    throw error;
  }
}

async function uploadKind(kind: RemoteKind, handled: string[], notifier: Notifier | null): Promise<boolean> {
  const started: Promise<void>[] = [];
  let failure: unknown = null;
  try {
    for (const key of await storeKeysWithPrefix(SettingsStore, PREFIX[kind])) {
      const id = idOfKey(key);
      if (handled.includes(id)) continue;
      const record = await storeGet<Record<string, unknown>>(SettingsStore, key);
      const label = labelOf(kind, id, record);
      if (label === null) {
        // One bad entry must not keep the others from the service.
        console.warn(`Skipping the malformed ${kind} entry ${key}`);
        continue;
      }
      const message = `Uploaded ${kind} "${String(label)}"`;
      const upload: Promise<ServiceAnswer | null> =
        kind === "screenplay" ? uploadStoredScreenplay(id, record as unknown as ScriptSettings) : uploadFolder(id);
      started.push(upload.then((answer) => void (answer && notifier?.(message))));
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
      if (!isPlainFileName(id)) {
        // It would name a store entry, and a screenplay's a file path.
        console.warn(`Skipping the remote ${kind} with the id ${JSON.stringify(id)}: not a safe name`);
        continue;
      }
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

/**
 * Refreshes one screenplay before it is opened, when the remote copy is
 * newer. Through the gate the opening can stop waiting for it.
 */
export async function syncScreenplay(id: string, gate: RefreshGate | null = null): Promise<boolean> {
  try {
    const answer = await fetchScreenplayDate(id);
    const item = answer.data as RemoteItem | null | undefined;
    if (!item || typeof item !== "object" || Object.keys(item).length === 0) return false;
    const local = await storeGet<ScriptSettings>(SettingsStore, `settings.${id}`);
    if (!local) throw new Error(`no local settings for screenplay ${id}`);
    if (compare("screenplay", item, local) === "remote") await downloadScreenplay(id, item, null, null, gate);
    return true;
  } catch (error) {
    logFailure("Error syncing screenplay with database version:", error);
    return false;
  }
}

/** How long an opening waits for the refresh before it opens the local copy. */
export const REFRESH_WAIT_MS = 3000;

/**
 * The refresh before an opening, waited for at most `waitMs`: past that the
 * local copy opens, and the refresh finishes (or fails) on its own without
 * replacing the script under the writer. Writes already begun are waited for.
 */
export async function refreshBeforeOpening(id: string, waitMs = REFRESH_WAIT_MS): Promise<void> {
  const gate = new RefreshGate();
  const refresh = syncScreenplay(id, gate);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<"late">((resolve) => (timer = setTimeout(() => resolve("late"), waitMs)));
  const first = await Promise.race([refresh, late]);
  clearTimeout(timer);
  if (first === "late" && !gate.giveUp()) await refresh;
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
