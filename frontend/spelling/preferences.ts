// The writer's spelling preferences as the page holds them: read once from
// their store, changed at once for every screen, and stored behind.
import { useSyncExternalStore } from "react";
import { logFailure } from "../storage/log";
import { defaultSpellingRecord, readSpellingRecord, writeSpellingRecord, type SpellingRecord } from "../storage/spelling";
import { wordKey } from "./words";

export interface SpellingPreferences extends SpellingRecord {
  /** False until the writer's record has been read. */
  loaded: boolean;
  /** The keys of the writer's own words. */
  learned: ReadonlySet<string>;
}

function preferencesOf(record: SpellingRecord, loaded: boolean): SpellingPreferences {
  return { ...record, loaded, learned: new Set(record.words.map(wordKey)) };
}

let current: SpellingPreferences = preferencesOf(defaultSpellingRecord(), false);
const listeners = new Set<() => void>();

function replace(next: SpellingPreferences): void {
  current = next;
  for (const listener of listeners) listener();
}

async function store(): Promise<void> {
  try {
    await writeSpellingRecord({ checkAsYouType: current.checkAsYouType, words: current.words });
  } catch (error) {
    logFailure("Could not store the spelling settings:", error);
  }
}

export function spellingPreferences(): SpellingPreferences {
  return current;
}

export function onSpellingPreferences(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useSpellingPreferences(): SpellingPreferences {
  return useSyncExternalStore(onSpellingPreferences, spellingPreferences);
}

/** Reads the current writer's record (again: another writer may have signed in). */
export async function loadSpellingPreferences(): Promise<void> {
  try {
    replace(preferencesOf(await readSpellingRecord(), true));
  } catch (error) {
    logFailure("Could not read the spelling settings:", error);
    replace({ ...current, loaded: true });
  }
}

export async function setCheckAsYouType(on: boolean): Promise<void> {
  if (current.checkAsYouType === on) return;
  replace({ ...current, checkAsYouType: on });
  await store();
}

/** Adds a word to the writer's own dictionary. */
export async function learnWord(word: string): Promise<void> {
  if (current.learned.has(wordKey(word))) return;
  replace(preferencesOf({ checkAsYouType: current.checkAsYouType, words: [...current.words, word] }, current.loaded));
  await store();
}
