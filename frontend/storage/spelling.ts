// The writer's spelling record on this device: whether to check as they
// type, and the words they added to their dictionary. It lives in the
// writer's settings store and is never sent to the web service.
import { SettingsStore, storeGet, storeSave, storeSet } from "./stores";

export const SPELLING_KEY = "spelling";

export interface SpellingRecord {
  checkAsYouType: boolean;
  /** The writer's own words, as they were added. */
  words: string[];
}

export function defaultSpellingRecord(): SpellingRecord {
  return { checkAsYouType: true, words: [] };
}

/** The stored record, read leniently: missing or malformed parts take their defaults. */
export async function readSpellingRecord(): Promise<SpellingRecord> {
  const stored = await storeGet<Partial<SpellingRecord>>(SettingsStore, SPELLING_KEY);
  const record = defaultSpellingRecord();
  if (stored === null || typeof stored !== "object") return record;
  if (typeof stored.checkAsYouType === "boolean") record.checkAsYouType = stored.checkAsYouType;
  if (Array.isArray(stored.words)) record.words = stored.words.filter((word): word is string => typeof word === "string");
  return record;
}

/** Stores the record and saves the store; nothing without a signed-in writer. */
export async function writeSpellingRecord(record: SpellingRecord): Promise<void> {
  if (!SettingsStore) return;
  await storeSet(SettingsStore, SPELLING_KEY, record);
  await storeSave(SettingsStore);
}
