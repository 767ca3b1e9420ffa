// Screenplays and their drafts. A screenplay is every script whose settings
// carry the same `baseId`; each script is one draft.
import { startWithoutWaiting } from "../cloud/background";
import {
  deleteRemoteItem,
  downloadScreenplayData,
  fetchScreenplayDate,
  uploadScreenplay,
  uploadScreenplaySettings,
} from "../cloud/endpoints";
import type { ServiceAnswer } from "../cloud/request";
import { deepCopy } from "../records/deep";
import { newScriptSettings, type ScriptSettings } from "../records/script-settings";
import { newUserRecord } from "../records/user-record";
import type { EditorStateJSON } from "../document/editor-state-json";
import { initialDocumentJSON } from "../document/initial-document";
import { failureText, logFailure } from "../storage/log";
import { MissingScriptError, deleteScriptFile, readScriptFile, writeScriptFile } from "../storage/script-file";
import { isNeverSavedScreenplay, isScriptSettings, loadScriptSettings, settingsKey, type NoSettings } from "../storage/session";
import {
  AppStore,
  CharactersStore,
  SettingsStore,
  idOfKey,
  storeDelete,
  storeGet,
  storeKeysWithPrefix,
  storeSave,
  storeSet,
} from "../storage/stores";
import { GLOBAL_KEY, readGlobalEntry, readUserRecord, writeUserRecord } from "../storage/user-record";
import { nowIso, randomId, todayString } from "../storage/util";
import { resetCharacterKeys } from "./characters";
import { ensureFolder } from "./folders";
import { inSlices } from "./slices";
import { DELETED_KEY, type ScriptSummary, type Tombstone } from "./types";

/**
 * Every stored settings record with its script id, in the store's key order.
 * The reads go out a slice at a time: one after the other, a library of a
 * few hundred scripts waits for as many round trips to the host; all at
 * once, thousands of records are read back in one long task.
 */
async function eachSettings(): Promise<[string, ScriptSettings][]> {
  const keys = await storeKeysWithPrefix(SettingsStore, "settings.");
  const records = await inSlices(keys, (key) => storeGet<ScriptSettings>(SettingsStore, key));
  const out: [string, ScriptSettings][] = [];
  keys.forEach((key, i) => {
    const settings = records[i];
    if (settings) out.push([idOfKey(key), settings]);
  });
  return out;
}

type SaveStamps = Pick<ScriptSettings, "lastModified" | "version" | "lastModifiedDeviceId" | "lastCloudSave">;

function stampsOf({ lastModified, version, lastModifiedDeviceId, lastCloudSave }: ScriptSettings): SaveStamps {
  return { lastModified, version, lastModifiedDeviceId, lastCloudSave };
}

/**
 * Records an acknowledged upload (or a copy the service is known to hold)
 * as the record's last cloud save, unless a later save has stored its own
 * since. The save itself is stored already: a failure here is only logged.
 */
export async function recordCloudSave(scriptId: string, saved: Pick<ScriptSettings, "lastModified">, save = true): Promise<void> {
  try {
    const stored = await storeGet<ScriptSettings>(SettingsStore, settingsKey(scriptId));
    if (!stored || stored.lastModified !== saved.lastModified) return;
    stored.lastCloudSave = saved.lastModified;
    await storeSet(SettingsStore, settingsKey(scriptId), stored);
    if (save) await storeSave(SettingsStore);
  } catch (error) {
    logFailure("Error recording the cloud save:", error);
  }
}

// Drafts that opened in place of a lost text (a blank, or the service's
// copy), with the writing they opened with: saving one before the writer
// has written anything would only put that over every other copy.
const untouchedOpenings = new Map<string, string>();

/**
 * The writing in a document: its text and where the kind of element
 * changes. What the page flow does to it (counts, pages, an element split
 * across two pages) leaves it as it is.
 */
function writingOf(document: unknown): string {
  const parts: string[] = [];
  let kind = "";
  const walk = (node: unknown): void => {
    if (Array.isArray(node)) node.forEach(walk);
    else if (node && typeof node === "object") {
      const { element, type, text, children, screenplayElementsJSON } = node as Record<string, unknown>;
      const next = typeof element === "string" ? element : type === "page_break" || type === "dual_dialogue" ? type : kind;
      if (next !== kind) parts.push(`<${(kind = next)}>`);
      if (typeof text === "string") parts.push(text);
      walk(children);
      walk(screenplayElementsJSON);
    }
  };
  walk((document as { root?: unknown } | null)?.root);
  return parts.join("");
}

/**
 * Holds back saves of a draft that opened in place of a lost text until the
 * writer has written something in it.
 */
export function holdSavesUntilWritten(scriptId: string, document: unknown): void {
  untouchedOpenings.set(scriptId, writingOf(document));
}

/** True while the draft is held and the document still holds the writing it opened with. */
function isUntouchedOpening(scriptId: string, documentText: string): boolean {
  const opened = untouchedOpenings.get(scriptId);
  if (opened === undefined) return false;
  let writing: string;
  try {
    writing = writingOf(JSON.parse(documentText));
  } catch {
    return false;
  }
  if (writing === opened) return true;
  untouchedOpenings.delete(scriptId);
  return false;
}

// The save times of a draft's latest uploads from this device, kept apart
// from its settings (which screens store back as they hold them): a copy on
// the service with one of these times is this device's own.
const sentKey = (scriptId: string) => `sent.${scriptId}`;
const SENT_KEPT = 10;
const millis = (time: unknown) => new Date(typeof time === "string" ? time : NaN).getTime();

/** Notes an upload of the draft as it was saved at `lastModified`, before it goes out. */
export async function noteUpload(scriptId: string, lastModified: string): Promise<void> {
  const sent = (await storeGet<string[]>(SettingsStore, sentKey(scriptId))) ?? [];
  await storeSet(SettingsStore, sentKey(scriptId), [...sent.filter((time) => time !== lastModified), lastModified].slice(-SENT_KEPT));
}

/**
 * The service's copy is this device's own earlier save of the draft, whose
 * acknowledgement never came back (a window closed while it was out): the
 * local text carries on from it, so it is no other device's to keep.
 */
export async function isOwnEarlierSave(
  scriptId: string,
  remoteTime: unknown,
  remote: Pick<ScriptSettings, "lastModifiedDeviceId" | "version"> | null,
  localVersion: unknown,
): Promise<boolean> {
  const sent = (await storeGet<string[]>(SettingsStore, sentKey(scriptId))) ?? [];
  if (sent.some((time) => millis(time) === millis(remoteTime))) return true;
  const deviceId = await storeGet<string>(AppStore, "deviceId");
  return !!remote && !!deviceId && remote.lastModifiedDeviceId === deviceId && Number(remote.version) < Number(localVersion);
}

/**
 * The service holds a copy of the script that another device saved since
 * this one last saved or fetched it: an upload would put this text over
 * that one. Unknown (no answer) counts as no.
 */
async function serviceHoldsOtherCopy(scriptId: string, saved: ScriptSettings): Promise<boolean> {
  const answer = await fetchScreenplayDate(scriptId);
  const item = answer.data as { last_modified?: unknown } | null | undefined;
  if (!item || typeof item !== "object" || !("last_modified" in item)) return false;
  const remote = new Date(String(item.last_modified)).getTime();
  if (Number.isNaN(remote) || remote === new Date(saved.lastCloudSave).getTime()) return false;
  if (await isOwnEarlierSave(scriptId, item.last_modified, null, saved.version)) return false;
  // Rarely so: whose the copy is, only the copy itself can still say.
  const copy = await downloadScreenplayData(scriptId);
  const settings = (copy.data as { settings?: ScriptSettings } | undefined)?.settings ?? null;
  return !(settings && (await isOwnEarlierSave(scriptId, item.last_modified, settings, saved.version)));
}

/**
 * Saves the current script and stamps the settings record it was given,
 * returning that same object: its page and element records stay the same
 * objects, so a save never makes the editor lay the script out again. A
 * script file that cannot be written fails the save: nothing is stamped or
 * stored, so the writer is never told a lost document was saved. Without an
 * open script (the empty record) nothing is written and the answer is null.
 * The stamped record is stored before the upload, so the local stamps never
 * wait for the service; `whenStored` hears of it then. An acknowledged
 * upload then sets `lastCloudSave`.
 */
export async function saveScript(
  documentText: string,
  settings: ScriptSettings | NoSettings | null,
  whenStored?: (settings: ScriptSettings) => void,
): Promise<ScriptSettings | null> {
  if (!isScriptSettings(settings)) return null;
  // A locked draft is read-only: never written, stamped or uploaded again.
  if (settings.locked === true) return settings;
  const record = await readUserRecord();
  if (!record) throw new Error("no user record to save the script for");
  // Nothing written yet in what opened in place of a lost text: nothing to save.
  if (record.currentId && isUntouchedOpening(record.currentId, documentText)) return settings;
  let scriptId = record.currentId;
  if (!scriptId) {
    scriptId = randomId(12);
    record.currentId = scriptId;
    await writeUserRecord(record, false);
  }
  // The text goes to disk as it stands; only an upload needs it parsed.
  if (!(await writeScriptFile(scriptId, documentText))) {
    throw new Error(`the script file of ${scriptId} could not be written`);
  }
  // Stamped on a shallow copy (sharing the page and element records) until
  // it is stored: a failed save leaves the writer's record as it was.
  const saved: ScriptSettings = { ...settings, lastModified: nowIso(), version: (Number(settings.version) || 0) + 1 };
  const deviceId = await storeGet<string>(AppStore, "deviceId");
  if (deviceId) saved.lastModifiedDeviceId = deviceId;
  await storeSet(SettingsStore, settingsKey(scriptId), saved);
  await storeSave(SettingsStore);
  Object.assign(settings, stampsOf(saved));
  whenStored?.(settings);
  if (record.cloudSave !== true) return settings;

  let answer: ServiceAnswer;
  try {
    // Another device's copy is not replaced: the next synchronisation keeps both texts.
    if (await serviceHoldsOtherCopy(scriptId, saved)) return settings;
    await noteUpload(scriptId, saved.lastModified);
    answer = await uploadScreenplay(scriptId, JSON.parse(documentText) as EditorStateJSON, saved);
  } catch (error) {
    // The save is stored; an upload that could not even be formed only
    // leaves the last cloud save as it was.
    logFailure("Error: ", error);
    answer = { message: failureText(error) };
  }
  if (answer.message === "Success!") {
    saved.lastCloudSave = saved.lastModified;
    await recordCloudSave(scriptId, saved);
    // A record stamped by a later save keeps that save's stamps.
    if (settings.lastModified === saved.lastModified) settings.lastCloudSave = saved.lastCloudSave;
  }
  return settings;
}

/**
 * Makes the script current (or takes the current one) and returns its
 * document. A stored document that cannot be read (or fails `check`) is set
 * aside and raises (readScriptFile).
 */
export async function openScript(
  scriptId: string | null = null,
  check?: (document: EditorStateJSON) => void,
): Promise<EditorStateJSON | Record<string, never>> {
  const entry = await readGlobalEntry();
  if (!entry) return {};
  let id: string;
  if (scriptId) {
    id = scriptId;
    // Only the clear part changes; the cipher text stays as it is.
    await storeSet(SettingsStore, GLOBAL_KEY, { ...entry, currentId: id });
    await storeSave(SettingsStore);
  } else {
    id = typeof entry.currentId === "string" ? entry.currentId : "";
    if (!id) return {};
  }
  // The character list and the script file are apart: both at once.
  const [, document] = await Promise.all([resetCharacterKeys(id), readScriptFile(id, check)]);
  return document;
}

/** A settings record as the library lists it. */
export function summaryOf(id: string, settings: ScriptSettings): ScriptSummary {
  return {
    id,
    baseId: settings.baseId,
    revision: settings.revision,
    locked: settings.locked,
    title: settings.titlePage.title,
    pageCount: settings.pageCount,
    folderId: settings.folderId,
    draftNote: typeof settings.draftNote === "string" ? settings.draftNote : "",
  };
}

export async function listScripts(): Promise<ScriptSummary[]> {
  const scripts: ScriptSummary[] = [];
  const folders = new Set<string>();
  for (const [id, settings] of await eachSettings()) {
    if (!settings.titlePage) continue;
    if (settings.folderId) folders.add(settings.folderId);
    scripts.push(summaryOf(id, settings));
  }
  // Each folder once, however many scripts it holds.
  await inSlices([...folders], ensureFolder);
  return scripts;
}

/** A new screenplay of one draft; it has no script file until it is saved. */
export async function createScreenplay(folderId = ""): Promise<[string, ScriptSummary[]]> {
  const user = (await readUserRecord()) ?? newUserRecord();
  const id = randomId(12);
  const settings = newScriptSettings();
  settings.baseId = id;
  settings.lastModified = nowIso();
  settings.goals.today = todayString();
  settings.folderId = folderId;
  settings.titlePage.author = user.name;
  await storeSet(SettingsStore, settingsKey(id), settings);
  await storeSave(SettingsStore);
  return [id, await listScripts()];
}

/** [highest revision, its script id], or [0, ""]. */
export async function latestDraft(baseId: string): Promise<[number, string]> {
  let best: [number, string] = [0, ""];
  for (const [id, settings] of await eachSettings()) {
    if (settings.baseId === baseId && settings.revision > best[0]) best = [settings.revision, id];
  }
  return best;
}

/**
 * The source draft's document for a branch. A never-saved screenplay has no
 * file: it is given the document it opens as, so that it keeps its text
 * once it is locked. A draft whose file has gone is never branched (the
 * failure is raised).
 */
async function branchSource(scriptId: string, source: ScriptSettings): Promise<EditorStateJSON> {
  try {
    return (await openScript(scriptId)) as EditorStateJSON;
  } catch (error) {
    if (!(error instanceof MissingScriptError) || !isNeverSavedScreenplay(source)) throw error;
    const document = initialDocumentJSON();
    if (!(await writeScriptFile(scriptId, document))) throw new Error(`the script file of ${scriptId} could not be written`);
    return document;
  }
}

/**
 * Branches a new draft from any draft of a screenplay. The draft that was
 * latest is locked for good. An unknown id creates nothing and gives "".
 * The new draft's file is written before the entries that name it and lock
 * the latest, which go to the store together: a crash leaves the library
 * as it was or with the new draft whole.
 */
export async function createDraft(scriptId: string): Promise<[string, ScriptSummary[]]> {
  const source = await loadScriptSettings(scriptId);
  if (!isScriptSettings(source)) return ["", await listScripts()];

  const [latestRevision, latestId] = await latestDraft(source.baseId);
  const latest = latestId ? await storeGet<ScriptSettings>(SettingsStore, settingsKey(latestId)) : null;

  const draft = deepCopy(source);
  draft.locked = false;
  draft.revision = latestRevision + 1;
  draft.lastModified = nowIso();
  draft.version = 0;
  draft.lastCloudSave = "";
  draft.draftNote = "";
  draft.goals.today = todayString();
  const id = randomId(12);

  const document = await branchSource(scriptId, source);
  if (!(await writeScriptFile(id, document))) throw new Error(`the script file of the new draft ${id} could not be written`);

  const writes = [storeSet(SettingsStore, settingsKey(id), draft)];
  if (latest) {
    latest.locked = true;
    latest.lastModified = nowIso();
    latest.version = (Number(latest.version) || 0) + 1;
    writes.push(storeSet(SettingsStore, settingsKey(latestId), latest));
  }
  await Promise.all(writes);
  await storeSave(SettingsStore);

  startWithoutWaiting(
    noteUpload(id, draft.lastModified).then(async () => {
      const answer = await uploadScreenplay(id, document, draft);
      if (answer.message === "Success!") await recordCloudSave(id, draft);
    }),
  );
  return [id, await listScripts()];
}

/**
 * Keeps a draft's text beside it as a new draft of the same screenplay,
 * with its settings and characters and a note that says what it is. It
 * waits for the next synchronisation to reach the service. The file is
 * written before the entries that name it; nothing is saved here.
 */
export async function keepAsNewDraft(
  scriptId: string,
  source: ScriptSettings,
  document: EditorStateJSON,
  fields: Pick<ScriptSettings, "revision" | "folderId" | "draftNote">,
): Promise<string> {
  const id = randomId(12);
  const draft: ScriptSettings = { ...deepCopy(source), ...fields, locked: false, lastCloudSave: "" };
  if (!(await writeScriptFile(id, document))) throw new Error(`the script file of the kept draft ${id} could not be written`);
  const [characters, blacklist] = await Promise.all([
    storeGet(CharactersStore, `characters.${scriptId}`),
    storeGet(CharactersStore, `blacklist.${scriptId}`),
  ]);
  await Promise.all([
    storeSet(SettingsStore, settingsKey(id), draft),
    storeSet(CharactersStore, `characters.${id}`, characters ?? []),
    storeSet(CharactersStore, `blacklist.${id}`, blacklist ?? []),
  ]);
  return id;
}

/**
 * Removes the drafts' entries and leaves their tombstones, saves both
 * stores, and only then deletes their files: a crash never leaves an entry
 * whose file is gone.
 */
async function removeDrafts(scriptIds: string[]): Promise<void> {
  const deleted = (await storeGet<Tombstone[]>(SettingsStore, DELETED_KEY)) ?? [];
  for (const scriptId of scriptIds) {
    await storeDelete(SettingsStore, settingsKey(scriptId));
    await storeDelete(CharactersStore, `characters.${scriptId}`);
    await storeDelete(CharactersStore, `blacklist.${scriptId}`);
    deleted.push(`screenplay.${scriptId}`);
  }
  await storeSet(SettingsStore, DELETED_KEY, deleted);
  await storeSave(SettingsStore);
  await storeSave(CharactersStore);
  for (const scriptId of scriptIds) await deleteScriptFile(scriptId);
}

/** Deletes every draft of the script's screenplay. */
export async function deleteScreenplay(scriptId: string): Promise<ScriptSummary[]> {
  const settings = await storeGet<ScriptSettings>(SettingsStore, settingsKey(scriptId));
  if (!settings) return listScripts();
  const drafts = (await eachSettings()).filter(([, draft]) => draft.baseId === settings.baseId).map(([id]) => id);
  await removeDrafts(drafts);
  // The other drafts' remote copies go at the next synchronisation, by tombstone.
  startWithoutWaiting(deleteRemoteItem("screenplay", scriptId));
  return listScripts();
}

/** Deletes one draft; the others, locked or not, stay as they are. */
export async function deleteDraft(scriptId: string): Promise<ScriptSummary[]> {
  await removeDrafts([scriptId]);
  startWithoutWaiting(deleteRemoteItem("screenplay", scriptId));
  return listScripts();
}

/** Puts every draft of a screenplay into a folder ("" = top level). */
export async function moveScreenplay(baseId: string, folderId: string): Promise<ScriptSummary[]> {
  for (const [id, settings] of await eachSettings()) {
    if (settings.baseId !== baseId) continue;
    settings.folderId = folderId;
    await storeSet(SettingsStore, settingsKey(id), settings);
    startWithoutWaiting(uploadScreenplaySettings(id));
  }
  await storeSave(SettingsStore);
  return listScripts();
}
