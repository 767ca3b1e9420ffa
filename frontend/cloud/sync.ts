// Synchronisation of the local library with the web service: for each kind,
// compare the remote list with the local records, download what is newer
// remotely, delete what was deleted here, keep both texts of a screenplay
// changed on both sides, upload the rest.
import { listFolders, sortByName } from "../library/folders";
import { isOwnEarlierSave, keepAsNewDraft, listScripts, noteUpload, recordCloudSave, summaryOf } from "../library/scripts";
import { inSlices, nextTask } from "../library/slices";
import { DELETED_KEY, type CharacterEntry, type FolderRecord, type ScriptSummary, type Tombstone } from "../library/types";
import { conformsToTemplate } from "../records/conform";
import { DEFAULT_SCRIPT_SETTINGS, type ScriptSettings } from "../records/script-settings";
import type { EditorStateJSON } from "../document/editor-state-json";
import { isPlainRecord } from "../records/deep";
import { isPlainFileName } from "../storage/file-names";
import { failureText, logFailure } from "../storage/log";
import { isNeverSavedScreenplay, isScriptSettings } from "../storage/session";
import { MissingScriptError, UnreadableScriptError, readScriptFile, writeScriptFile } from "../storage/script-file";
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

/** Which copy goes where: download, upload, nothing, or keep both. */
export type Order = "remote" | "local" | "same" | "both";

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

/** The save stamps of a local record, as far as the comparison reads them. */
export interface LocalStamps {
  lastModified?: unknown;
  version?: unknown;
  lastCloudSave?: unknown;
}

function compare(kind: RemoteKind, item: RemoteItem, local: LocalStamps): Order {
  if (kind === "screenplay") {
    const remoteVersion = Number(item.version ?? 0);
    const localVersion = Number(local.version ?? 0);
    if (remoteVersion > localVersion) return "remote";
    if (localVersion > remoteVersion) return "local";
  }
  return compareTimes(millisOf(item.last_modified), millisOf(local.lastModified));
}

/** The local copy was saved since its last cloud save, or was never saved to the cloud. */
export function changedSinceCloudSave(local: LocalStamps): boolean {
  const saved = millisOf(local.lastCloudSave);
  return Number.isNaN(saved) || saved !== millisOf(local.lastModified);
}

/**
 * The service holds another copy than the one this device last saved to it
 * or took from it (both leave their time in `lastCloudSave`).
 */
function remoteChangedSinceCloudSave(item: RemoteItem, local: LocalStamps): boolean {
  const remote = millisOf(item.last_modified);
  return !Number.isNaN(remote) && remote !== millisOf(local.lastCloudSave);
}

/** The two are one save: the same version from the same moment. */
function isSameCopy(item: RemoteItem, local: LocalStamps): boolean {
  const remote = millisOf(item.last_modified);
  return !Number.isNaN(remote) && remote === millisOf(local.lastModified) && Number(item.version ?? 0) === Number(local.version ?? 0);
}

/**
 * Where a screenplay's text goes. When both sides were saved since they
 * last matched, neither may replace the other ("both"); otherwise the copy
 * with the higher version, then the later time, wins.
 */
export function compareScreenplay(item: RemoteItem, local: LocalStamps): Order {
  if (isSameCopy(item, local)) return "same";
  if (changedSinceCloudSave(local) && remoteChangedSinceCloudSave(item, local)) return "both";
  return compare("screenplay", item, local);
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
 * the reason otherwise. The document must open as a stored script opens,
 * and a copy that names another screenplay than the local draft's is not
 * this draft.
 */
async function checkedDownload(data: unknown, baseId = ""): Promise<DownloadedScreenplay> {
  if (!isPlainRecord(data)) throw new Error("the answer holds no screenplay");
  const { settings, screenplay, characters = [], blacklist = [] } = data;
  if (!isConformingSettings(settings)) throw new Error("its settings are malformed");
  if (baseId && settings.baseId && settings.baseId !== baseId) {
    throw new Error(`it belongs to another screenplay (${JSON.stringify(settings.baseId)})`);
  }
  if (!isListOf(characters, isPlainRecord)) throw new Error("its character list is malformed");
  if (!isListOf(blacklist, (name) => typeof name === "string")) throw new Error("its blacklist is malformed");
  // The editor's model loads with the editor, not with the library.
  const { checkOpenableDocument } = await import("../editor/openable-document");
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

/** The service's copy of a screenplay when it is whole and this draft's; null (logged) otherwise. */
async function fetchCopy(id: string, baseId: string): Promise<DownloadedScreenplay | null> {
  let answer: ServiceAnswer;
  try {
    answer = await downloadScreenplayData(id);
    if (!("data" in answer)) throw new Error(answer.message);
  } catch (error) {
    logFailure("Error downloading screenplay:", error);
    return null;
  }
  try {
    return await checkedDownload(answer.data, baseId);
  } catch (error) {
    console.warn(`Kept the local copy of screenplay ${id}: the service's copy is not usable, ${failureText(error)}`);
    return null;
  }
}

/**
 * Writes a copy from the service as the local draft: the script file before
 * the entries that name it. The copy is what the service holds, so it is
 * also the last cloud save. Nothing is saved here.
 */
async function writeCopy(id: string, item: RemoteItem, copy: DownloadedScreenplay): Promise<ScriptSettings> {
  const { settings, screenplay, characters, blacklist } = copy;
  settings.lastModified = isoOf(item.last_modified);
  if (item.version !== undefined && item.version !== null && Number(item.version) !== 0) {
    settings.version = item.version;
  }
  settings.lastCloudSave = settings.lastModified;
  if (!(await writeScriptFile(id, screenplay))) throw new Error(`the script file of ${id} could not be written`);
  await Promise.all([
    storeSet(SettingsStore, `settings.${id}`, settings),
    storeSet(CharactersStore, `characters.${id}`, characters),
    storeSet(CharactersStore, `blacklist.${id}`, blacklist),
  ]);
  return settings;
}

const saveBothStores = () => Promise.all([storeSave(SettingsStore), storeSave(CharactersStore)]);

const baseIdOf = (local: unknown): string =>
  isPlainRecord(local) && typeof local.baseId === "string" ? local.baseId : "";

/**
 * A copy from the service replaces the local one only when it is whole (a
 * readable document with conforming settings) and of the same screenplay.
 */
export async function downloadScreenplay(
  id: string,
  item: RemoteItem,
  notifier: Notifier | null = null,
  listFunction: ListFunction | null = null,
  gate: RefreshGate | null = null,
): Promise<void> {
  const copy = await fetchCopy(id, baseIdOf(await storeGet(SettingsStore, `settings.${id}`)));
  if (!copy) return;
  try {
    if (gate && !gate.beginWrites()) {
      console.warn(`Kept the local copy of screenplay ${id}: it was opened before the service's copy arrived`);
      return;
    }
    const settings = await writeCopy(id, item, copy);
    notifier?.(`Downloaded screenplay "${settings.titlePage.title}"`, listFunction ? await listFunction() : undefined);
    await saveBothStores();
  } catch (error) {
    logFailure("Error downloading screenplay:", error);
  }
}

/** Written into folder records as they come; saved once, after the pass. */
async function storeFolder(id: string, item: RemoteItem): Promise<boolean> {
  if (typeof item.name !== "string") {
    console.warn(`Kept the local folder ${id}: the service's record has no name`);
    return false;
  }
  try {
    await storeSet(SettingsStore, `folder.${id}`, { name: item.name, lastModified: isoOf(item.last_modified) });
    return true;
  } catch (error) {
    logFailure("Error downloading folder:", error);
    return false;
  }
}

export async function downloadFolder(
  id: string,
  item: RemoteItem,
  notifier: Notifier | null = null,
  listFunction: ListFunction | null = null,
): Promise<void> {
  if (!(await storeFolder(id, item))) return;
  try {
    notifier?.(`Downloaded folder "${String(item.name)}"`, listFunction ? await listFunction() : undefined);
    await storeSave(SettingsStore);
  } catch (error) {
    logFailure("Error downloading folder:", error);
  }
}

/** A screenplay whose two texts were both kept: the service's as the draft, this device's beside it. */
export interface KeptBoth {
  title: string;
  /** The draft that now holds the service's text. */
  revision: number;
  /** The new draft that holds this device's text. */
  keptRevision: number;
  keptNote: string;
}

type KeptBothListener = (kept: KeptBoth) => void;
const keptBothWaiting: KeptBoth[] = [];
let keptBothListener: KeptBothListener | null = null;

/**
 * Hears of every screenplay whose two texts were kept, once each: those
 * kept while nobody listened come first. Null stops listening.
 */
export function onKeptBoth(listener: KeptBothListener | null): void {
  keptBothListener = listener;
  if (!listener) return;
  for (const kept of keptBothWaiting.splice(0)) listener(kept);
}

function tellKeptBoth(kept: KeptBoth): void {
  if (keptBothListener) keptBothListener(kept);
  else keptBothWaiting.push(kept);
}

/** "18 Dec 16:40": a save time in the writer's own clock, for a draft's note. */
export function noteTime(iso: unknown): string {
  const date = new Date(typeof iso === "string" ? iso : NaN);
  if (Number.isNaN(date.getTime())) return "an unknown time";
  const month = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"][date.getMonth()];
  const two = (n: number) => String(n).padStart(2, "0");
  return `${date.getDate()} ${month} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

/**
 * Both sides were saved since they last matched: this device's text becomes
 * a new draft of the screenplay, noted as this device's, and the service's
 * copy takes the draft's place, as every other device has it. The new draft
 * reaches the service with the pass's uploads. Nothing is changed when the
 * service's copy cannot be taken. A copy that is this device's own earlier
 * save gives "own": the local text carries on from it and goes up over it.
 */
async function keepBoth(
  id: string,
  item: RemoteItem,
  local: ScriptSettings,
  highestRevision: Map<string, number>,
): Promise<ScriptSettings | "own" | null> {
  const copy = await fetchCopy(id, local.baseId);
  if (!copy) return null;
  if (await isOwnEarlierSave(id, item.last_modified, copy.settings, local.version)) return "own";
  let document: EditorStateJSON | null = null;
  try {
    document = await readScriptFile(id);
  } catch (error) {
    // No text here (or it was set aside unreadable): only the service's is left to keep.
    if (!(error instanceof MissingScriptError) && !(error instanceof UnreadableScriptError)) throw error;
  }
  const family = local.baseId || id;
  let kept: KeptBoth | null = null;
  if (document) {
    const keptRevision = Math.max(highestRevision.get(family) ?? 0, Number(copy.settings.revision) || 0, Number(local.revision) || 0) + 1;
    highestRevision.set(family, keptRevision);
    const keptNote = `this device, ${noteTime(local.lastModified)}`;
    await keepAsNewDraft(id, local, document, { revision: keptRevision, folderId: copy.settings.folderId, draftNote: keptNote });
    kept = { title: local.titlePage.title, revision: Number(copy.settings.revision) || 0, keptRevision, keptNote };
  }
  const settings = await writeCopy(id, item, copy);
  if (kept) tellKeptBoth(kept);
  return settings;
}

/** What an upload's message names, or null for an entry that is not a record of its kind. */
function labelOf(kind: RemoteKind, id: string, record: Record<string, unknown> | null): unknown {
  // An entry under an id that is no file name came from elsewhere; it names no script file.
  if (!isPlainFileName(id)) return null;
  if (kind === "screenplay") return isScriptSettings(record as ScriptSettings | null) ? (record as unknown as ScriptSettings).titlePage.title : null;
  return isPlainRecord(record) ? record.name : null;
}

/**
 * Uploads a screenplay and records an acknowledged upload as its last cloud
 * save. One made by "New Screenplay" and never saved has no script file yet
 * and waits for its first save, which uploads it.
 */
async function uploadStoredScreenplay(id: string, settings: ScriptSettings): Promise<ServiceAnswer | null> {
  let answer: ServiceAnswer;
  try {
    await noteUpload(id, settings.lastModified);
    answer = await uploadScreenplay(id, null, settings);
  } catch (error) {
    if (error instanceof MissingScriptError && isNeverSavedScreenplay(settings)) return null;
    throw error;
  }
  // Saved with the pass's other uploads.
  if (answer.message === "Success!") await recordCloudSave(id, settings, false);
  return answer;
}

async function uploadKind(kind: RemoteKind, handled: ReadonlySet<string>, notifier: Notifier | null): Promise<boolean> {
  const started: Promise<void>[] = [];
  let failure: unknown = null;
  try {
    const keys = (await storeKeysWithPrefix(SettingsStore, PREFIX[kind])).filter((key) => !handled.has(idOfKey(key)));
    const records = await inSlices(keys, (key) => storeGet<Record<string, unknown>>(SettingsStore, key));
    keys.forEach((key, i) => {
      const id = idOfKey(key);
      const record = records[i];
      const label = labelOf(kind, id, record);
      if (label === null) {
        // One bad entry must not keep the others from the service.
        console.warn(`Skipping the malformed ${kind} entry ${key}`);
        return;
      }
      const message = `Uploaded ${kind} "${String(label)}"`;
      const upload: Promise<ServiceAnswer | null> =
        kind === "screenplay" ? uploadStoredScreenplay(id, record as unknown as ScriptSettings) : uploadFolder(id);
      started.push(upload.then((answer) => void (answer && notifier?.(message))));
    });
  } catch (error) {
    failure = error;
  }
  // Every upload that was started runs to its end, even after a failure.
  for (const result of await Promise.allSettled(started)) {
    if (result.status === "rejected" && failure === null) failure = result.reason;
  }
  if (kind === "screenplay" && started.length > 0) {
    await storeSave(SettingsStore).catch((error: unknown) => logFailure("Error saving the cloud saves:", error));
  }
  if (failure !== null) {
    logFailure(`Error uploading ${PLURAL[kind]} to database:`, failure);
    return false;
  }
  return true;
}

export function uploadScreenplays(handled: Iterable<string>, notifier: Notifier | null = null): Promise<boolean> {
  return uploadKind("screenplay", new Set(handled), notifier);
}

export function uploadFolders(handled: Iterable<string>, notifier: Notifier | null = null): Promise<boolean> {
  return uploadKind("folder", new Set(handled), notifier);
}

/** How long a pass waits between two lists it hands to the screen. */
export const LIST_INTERVAL_MS = 1000;

/**
 * Tells the notifier of each download, with a fresh list at most once a
 * second. The library is read once; the downloads then change that list in
 * memory, and the last list of the pass is read afresh: reading every
 * record after every download would make a long pass read the library
 * over and over.
 */
class DownloadReporter {
  private waiting: string[] = [];
  private timer: Promise<void> | null = null;
  private lastListed = 0;
  private listed: Promise<Map<string, ScriptSummary>> | null = null;
  private readonly changed = new Map<string, ScriptSummary>();

  constructor(private readonly notifier: Notifier | null) {}

  downloaded(id: string, settings: ScriptSettings): void {
    if (!this.notifier) return;
    this.waiting.push(`Downloaded screenplay "${settings.titlePage.title}"`);
    this.changed.set(id, summaryOf(id, settings));
    this.listed ??= listScripts().then((list) => new Map(list.map((item) => [item.id, item])));
    this.timer ??= this.tellSoon();
  }

  /** Delivers what is still waiting, with the list read afresh. */
  async finish(): Promise<void> {
    while (this.timer) await this.timer;
    if (!this.listed || !this.notifier) return;
    this.notifier("", await listScripts());
  }

  private async tellSoon(): Promise<void> {
    const wait = this.lastListed + LIST_INTERVAL_MS - Date.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    const messages = this.waiting;
    this.waiting = [];
    let list: ScriptSummary[] | undefined;
    try {
      const known = await this.listed!;
      for (const [id, summary] of this.changed) known.set(id, summary);
      this.changed.clear();
      list = [...known.values()];
    } catch (error) {
      logFailure("Error listing after downloads:", error);
    }
    this.lastListed = Date.now();
    messages.forEach((message, i) => this.notifier?.(message, i === messages.length - 1 ? list : undefined));
    this.timer = this.waiting.length > 0 ? this.tellSoon() : null;
  }
}

/** The remote list's items with a usable id, as [id, item]. */
function remoteItems(kind: RemoteKind, data: unknown): [string, RemoteItem][] {
  if (!Array.isArray(data)) throw new Error("the remote list is not a list");
  const out: [string, RemoteItem][] = [];
  for (const item of data as RemoteItem[]) {
    const id = String(isPlainRecord(item) ? (kind === "screenplay" ? item.screenplay_id : item.folder_id) : undefined);
    if (!isPlainFileName(id)) {
      // It would name a store entry, and a screenplay's a file path.
      console.warn(`Skipping the remote ${kind} with the id ${JSON.stringify(id)}: not a safe name`);
      continue;
    }
    out.push([id, item]);
  }
  return out;
}

// Downloads under way at once: enough to keep the service busy, few enough
// that the page goes on drawing.
const DOWNLOADS_AT_ONCE = 4;

async function withAtMost<T>(limit: number, items: readonly T[], work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < items.length) await work(items[next++]);
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
}

interface Compared<T> {
  handled: Set<string>;
  toDownload: [string, RemoteItem, T | null][];
  /** The local records read for the comparison, by id. */
  held: Map<string, T>;
}

/**
 * Steps 1 to 3 of a pass without the downloads: the remote list against the
 * local records (read a slice at a time) and the tombstones. Tombstoned
 * items are deleted on the service; null when the list did not come.
 */
async function comparePass<T extends LocalStamps>(
  kind: RemoteKind,
  fetchList: () => Promise<ServiceAnswer>,
  order: (item: RemoteItem, local: T) => Order,
  onBoth: (id: string, item: RemoteItem, local: T) => void,
  onSame: (id: string, item: RemoteItem, local: T) => void = () => {},
): Promise<Compared<T> | null> {
  const answer = await fetchList();
  if (!("data" in answer)) return null;
  const items = remoteItems(kind, answer.data);
  const tombstones = new Set((await storeGet<Tombstone[]>(SettingsStore, DELETED_KEY)) ?? []);
  const handled = new Set<string>();
  const toDownload: [string, RemoteItem, T | null][] = [];
  const deletions: Promise<unknown>[] = [];
  const live = items.filter(([id]) => {
    if (!tombstones.has(`${kind}.${id}`)) return true;
    deletions.push(deleteRemoteItem(kind, id));
    return false;
  });
  // Only the records this device holds are read: a new device asks for
  // none of a long list.
  const present = new Set(await storeKeysWithPrefix(SettingsStore, PREFIX[kind]));
  const heldIds = live.map(([id]) => id).filter((id) => present.has(`${PREFIX[kind]}${id}`));
  const records = await inSlices(heldIds, (id) => storeGet<T>(SettingsStore, `${PREFIX[kind]}${id}`));
  const held = new Map<string, T>();
  heldIds.forEach((id, i) => {
    const record = records[i];
    if (record) held.set(id, record);
  });
  live.forEach(([id, item]) => {
    const local = held.get(id) ?? null;
    const found = local ? order(item, local) : "remote";
    if (found === "remote") toDownload.push([id, item, local]);
    else if (found === "both") onBoth(id, item, local!);
    else if (found === "same") onSame(id, item, local!);
    if (found !== "local") handled.add(id);
  });
  await Promise.all(deletions);
  return { handled, toDownload, held };
}

/** The screenplay pass, with this device's and the service's texts both kept where both changed. */
export async function syncScreenplays(notifier: Notifier | null = null): Promise<boolean> {
  const reporter = new DownloadReporter(notifier);
  const conflicts: [string, RemoteItem, ScriptSettings][] = [];
  const matched: [string, ScriptSettings][] = [];
  let compared: Compared<ScriptSettings> | null;
  try {
    compared = await comparePass<ScriptSettings>(
      "screenplay",
      fetchScreenplayDates,
      compareScreenplay,
      (id, item, local) => conflicts.push([id, item, local]),
      (id, _item, local) => {
        if (changedSinceCloudSave(local)) matched.push([id, local]);
      },
    );
    if (!compared) return false;
    await withAtMost(DOWNLOADS_AT_ONCE, compared.toDownload, async ([id, item, local]) => {
      const copy = await fetchCopy(id, baseIdOf(local));
      if (!copy) return;
      try {
        reporter.downloaded(id, await writeCopy(id, item, copy));
      } catch (error) {
        logFailure("Error downloading screenplay:", error);
      }
    });
    if (conflicts.length > 0) {
      const highest = await highestRevisions();
      for (const [id, item, local] of conflicts) {
        const settings = await keepBoth(id, item, local, highest);
        if (settings === "own") compared.handled.delete(id);
        else if (settings) reporter.downloaded(id, settings);
      }
    }
    // A copy the service holds already (an answer that never came back) is the last cloud save.
    for (const [id, local] of matched) await recordCloudSave(id, local, false);
    await saveBothStores();
    await reporter.finish();
  } catch (error) {
    logFailure("Error comparing screenplays to database versions:", error);
    return false;
  }
  return uploadScreenplays(compared.handled, notifier);
}

/** The highest revision of every screenplay, by base id. */
async function highestRevisions(): Promise<Map<string, number>> {
  const highest = new Map<string, number>();
  for (const summary of await listScripts()) {
    highest.set(summary.baseId, Math.max(highest.get(summary.baseId) ?? 0, Number(summary.revision) || 0));
  }
  return highest;
}

/**
 * The folder pass in two halves: `stored` once the remote list has been
 * compared and its folders written (what screenplays need), `done` once the
 * uploads have ended too.
 */
function startFolderPass(notifier: Notifier | null): { stored: Promise<boolean>; done: Promise<boolean> } {
  let handled: Set<string> | null = null;
  const stored = (async () => {
    try {
      const compared = await comparePass<FolderRecord>("folder", fetchFolders, (item, local) => compare("folder", item, local), () => {});
      if (!compared) return false;
      const written = await inSlices(compared.toDownload, async ([id, item]) => ((await storeFolder(id, item)) ? item : null));
      await storeSave(SettingsStore);
      const names = written.filter((item): item is RemoteItem => item !== null).map((item) => `Downloaded folder "${String(item.name)}"`);
      if (names.length > 0 && notifier) {
        // What was just compared and written is known: only other folders are read.
        const known = new Map<string, Pick<FolderRecord, "name">>(compared.held);
        compared.toDownload.forEach(([id, item], i) => written[i] && known.set(id, { name: String(item.name) }));
        // Read and sorted in one task, told in the next: together they held
        // up a frame. The screen sorts what it is told, which is quick once
        // the list is in order.
        const list = sortByName(await listFolders(known));
        await nextTask();
        names.forEach((message, i) => notifier(message, i === names.length - 1 ? list : undefined));
      }
      handled = compared.handled;
      return true;
    } catch (error) {
      logFailure("Error comparing folders to database versions:", error);
      return false;
    }
  })();
  const done = stored.then((ok) => (ok && handled ? uploadFolders(handled, notifier) : false));
  return { stored, done };
}

export function syncFolders(notifier: Notifier | null = null): Promise<boolean> {
  return startFolderPass(notifier).done;
}

/**
 * Folders first, as far as the screenplays need them: once the service's
 * folders are stored, the screenplay pass runs beside the folder uploads.
 */
export async function syncAll(screenplayNotifier: Notifier | null = null, folderNotifier: Notifier | null = null): Promise<boolean> {
  const folders = startFolderPass(folderNotifier);
  if (!(await folders.stored)) return false;
  const [foldersDone, screenplaysDone] = await Promise.all([folders.done, syncScreenplays(screenplayNotifier)]);
  return foldersDone && screenplaysDone;
}

/**
 * Refreshes one screenplay before it is opened, when only the service's
 * copy is newer. Where both changed, the local text opens and the next pass
 * keeps both. Through the gate the opening can stop waiting for it.
 */
export async function syncScreenplay(id: string, gate: RefreshGate | null = null): Promise<boolean> {
  try {
    const answer = await fetchScreenplayDate(id);
    const item = answer.data as RemoteItem | null | undefined;
    if (!item || typeof item !== "object" || Object.keys(item).length === 0) return false;
    const local = await storeGet<ScriptSettings>(SettingsStore, `settings.${id}`);
    if (!local) throw new Error(`no local settings for screenplay ${id}`);
    if (compareScreenplay(item, local) === "remote") await downloadScreenplay(id, item, null, null, gate);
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
  await withinWait(waitMs, (gate) => syncScreenplay(id, gate));
}

/** Runs `work` and waits for it at most `waitMs`, unless its writes have begun; false when given up. */
async function withinWait(waitMs: number, work: (gate: RefreshGate) => Promise<unknown>): Promise<boolean> {
  const gate = new RefreshGate();
  const running = work(gate);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<"late">((resolve) => (timer = setTimeout(() => resolve("late"), waitMs)));
  const first = await Promise.race([running, late]);
  clearTimeout(timer);
  if (first !== "late") return true;
  if (!gate.giveUp()) {
    await running;
    return true;
  }
  return false;
}

/** How long opening a draft whose file has gone waits for the service's copy. */
export const RESTORE_WAIT_MS = 10_000;

/**
 * Fetches the service's copy of a draft whose script file has gone, as it
 * is: the local text is lost, so whatever the service holds is the best
 * there is. True when the copy was written and can be opened.
 */
export async function restoreMissingScript(id: string, waitMs = RESTORE_WAIT_MS): Promise<boolean> {
  let restored = false;
  await withinWait(waitMs, async (gate) => {
    try {
      const answer = await fetchScreenplayDate(id);
      const item = answer.data as RemoteItem | null | undefined;
      if (!item || typeof item !== "object" || Object.keys(item).length === 0) return;
      const local = await storeGet<ScriptSettings>(SettingsStore, `settings.${id}`);
      const copy = await fetchCopy(id, baseIdOf(local));
      if (!copy || !gate.beginWrites()) return;
      await writeCopy(id, item, copy);
      await saveBothStores();
      restored = true;
    } catch (error) {
      logFailure("Error fetching the service's copy of a missing script:", error);
    }
  });
  return restored;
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
