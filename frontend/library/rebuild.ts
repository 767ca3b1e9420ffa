// Rebuilding a user's library when its index (the settings store) was lost:
// what the host kept of the damaged file, and every script file on disk.
import type { EditorStateJSON } from "../document/editor-state-json";
import { BaseDirectory, readDir, readFile } from "../host/fs";
import { isPlainRecord } from "../records/deep";
import { newScriptSettings, type ScriptSettings } from "../records/script-settings";
import { newUserRecord } from "../records/user-record";
import { logFailure } from "../storage/log";
import { scrambleText } from "../storage/scramble";
import { readScriptFile } from "../storage/script-file";
import { settingsKey } from "../storage/session";
import { SettingsStore, idOfKey, storeKeys, storeKeysWithPrefix, storeSave, storeSet } from "../storage/stores";
import { GLOBAL_KEY, readGlobalEntry, writeUserRecord } from "../storage/user-record";
import { nowIso, todayString } from "../storage/util";
import { DELETED_KEY } from "./types";

export const RECOVERED_TITLE = "Recovered script";

const SCRIPT_FILE = /^([A-Za-z0-9]+)\.tslnx$/;
const KEPT_INDEX = /^\.settings\.tslnx\.unreadable-/;

export interface LibraryRebuild {
  /** Entries taken back from the damaged index (records, folders, the user record). */
  restored: number;
  /** Script files that had no record and were listed again. */
  recovered: number;
  /** The name the damaged index was kept under, or "" when none was found. */
  keptAs: string;
}

/**
 * The entries of a store file that can still be read, line by line: the host
 * writes one entry a line, so a file cut short or garbled in places still
 * gives every whole line. Keys and values come back unscrambled.
 */
export function readableEntries(text: string): [string, unknown][] {
  const entries: [string, unknown][] = [];
  const line = /^\s*("(?:[^"\\]|\\.)*")\s*:\s*("(?:[^"\\]|\\.)*")\s*,?\s*$/;
  for (const row of text.split("\n")) {
    const match = line.exec(row);
    if (!match) continue;
    try {
      const key = scrambleText(JSON.parse(match[1]) as string);
      const value: unknown = JSON.parse(scrambleText(JSON.parse(match[2]) as string));
      entries.push([key, value]);
    } catch {
      // A damaged line: the others may still be whole.
    }
  }
  return entries;
}

function restorable(key: string, value: unknown): boolean {
  if (key === GLOBAL_KEY) return isPlainRecord(value) && typeof value.tsln === "string";
  if (key === DELETED_KEY) return Array.isArray(value);
  if (key.startsWith("settings.")) return isPlainRecord(value) && isPlainRecord(value.titlePage);
  if (key.startsWith("folder.")) return isPlainRecord(value);
  return false;
}

async function restoreFrom(path: string): Promise<number> {
  let text: string;
  try {
    text = new TextDecoder().decode(await readFile(path, { baseDir: BaseDirectory.AppData }));
  } catch (error) {
    logFailure("Error reading the kept library index:", error);
    return 0;
  }
  let restored = 0;
  for (const [key, value] of readableEntries(text)) {
    if (!restorable(key, value)) continue;
    await storeSet(SettingsStore, key, value);
    restored++;
  }
  return restored;
}

function pageCountOf(document: EditorStateJSON): number {
  const pages = document.root?.children;
  return Array.isArray(pages) ? Math.max(1, pages.length) : 1;
}

function recoveredSettings(scriptId: string, document: EditorStateJSON): ScriptSettings {
  const settings = newScriptSettings();
  settings.baseId = scriptId;
  settings.titlePage.title = RECOVERED_TITLE;
  settings.lastModified = nowIso();
  settings.goals.today = todayString();
  settings.pageCount = pageCountOf(document);
  return settings;
}

async function entryNames(path: string): Promise<string[]> {
  try {
    return (await readDir(path, { baseDir: BaseDirectory.AppData })).filter((entry) => entry.isFile).map((entry) => entry.name);
  } catch {
    return [];
  }
}

/**
 * When the current user's index has no user record (it was damaged, emptied
 * or removed), takes back what the kept copy of the damaged index still
 * holds and lists every script file without a record again, as a screenplay
 * of its own. Null when nothing was lost; otherwise what was done.
 */
export async function rebuildLibraryIfLost(userId: string): Promise<LibraryRebuild | null> {
  if (await readGlobalEntry()) return null;
  const kept = (await entryNames(userId)).filter((name) => KEPT_INDEX.test(name)).sort().pop() ?? "";
  // Only into an index that starts empty: a record written since is newer than any kept copy.
  let restored = 0;
  if (kept && (await storeKeys(SettingsStore)).length === 0) restored = await restoreFrom(`${userId}/${kept}`);

  const known = new Set((await storeKeysWithPrefix(SettingsStore, "settings.")).map(idOfKey));
  let recovered = 0;
  for (const name of (await entryNames(`${userId}/scripts`)).sort()) {
    const id = SCRIPT_FILE.exec(name)?.[1];
    if (!id || known.has(id)) continue;
    let document: EditorStateJSON;
    try {
      document = await readScriptFile(id);
    } catch (error) {
      // An unreadable one is kept aside by the read and told when opened.
      logFailure("Error reading a script while rebuilding the library:", error);
      continue;
    }
    await storeSet(SettingsStore, settingsKey(id), recoveredSettings(id, document));
    recovered++;
  }
  if (!kept && recovered === 0) return null;

  if (!(await readGlobalEntry())) {
    // The writer's record is gone with the index: they work on this device until they sign in again.
    const record = newUserRecord();
    record.id = userId;
    record.appView = "profile";
    await writeUserRecord(record);
  }
  await storeSave(SettingsStore);
  return { restored, recovered, keptAs: kept };
}

// What start-up or a sign-in rebuilt, told once the writer's screen is up.
type NoticeListener = (text: string) => void;
let pendingNotice: string | null = null;
let noticeListener: NoticeListener | null = null;

export function libraryRebuiltText({ recovered, keptAs }: LibraryRebuild): string {
  const found = recovered === 1 ? "1 script without its details was" : `${recovered} scripts without their details were`;
  return (
    "Your library on this computer could not be read, so it was rebuilt from what is on disk." +
    (recovered > 0 ? ` ${found} listed again as "${RECOVERED_TITLE}".` : "") +
    (keptAs ? ` The damaged library file was kept as ${keptAs}.` : "")
  );
}

export function announceLibraryRebuilt(rebuild: LibraryRebuild): void {
  const text = libraryRebuiltText(rebuild);
  if (noticeListener) noticeListener(text);
  else pendingNotice = text;
}

/** Hears of a rebuild (also one before it listened); null stops listening. */
export function onLibraryRebuilt(listener: NoticeListener | null): void {
  noticeListener = listener;
  if (listener && pendingNotice !== null) {
    const text = pendingNotice;
    pendingNotice = null;
    listener(text);
  }
}
