// The character registry of the current script: one entry per name in a
// character cue or added by hand, matched to cues by name and by the cue's
// editor node key. Names the writer deleted are blacklisted.
import { CharactersStore, storeGet, storeSave, storeSet } from "../storage/stores";
import { currentScriptId } from "../storage/user-record";
import { randomId, stripParentheticals } from "../storage/util";
import type { CharacterEntry } from "./types";

export interface CueReport {
  content: string;
  key: string;
}

export type CharacterListItem = Omit<CharacterEntry, "keys">;

const listKey = (scriptId: string) => `characters.${scriptId}`;
const blacklistKey = (scriptId: string) => `blacklist.${scriptId}`;

async function readList(scriptId: string): Promise<CharacterEntry[] | null> {
  return storeGet<CharacterEntry[]>(CharactersStore, listKey(scriptId));
}

async function readBlacklist(scriptId: string): Promise<string[]> {
  return (await storeGet<string[]>(CharactersStore, blacklistKey(scriptId))) ?? [];
}

function without<T>(list: T[], item: T): void {
  const at = list.indexOf(item);
  if (at >= 0) list.splice(at, 1);
}

function newEntry(name: string, keys: string[], bio = ""): CharacterEntry {
  return { name, keys, bio, id: randomId(9) };
}

/** Applies the cues in order; later cues see what earlier ones changed. */
export async function updateCharactersFromCues(cues: CueReport[]): Promise<[CharacterEntry[], boolean]> {
  const scriptId = await currentScriptId();
  if (!scriptId) return [[], false];
  const list = (await readList(scriptId)) ?? [];
  const blacklist = await readBlacklist(scriptId);
  let changed = false;

  for (const { content, key } of cues) {
    const name = stripParentheticals(content);
    const upper = name.toUpperCase();
    const blacklisted = blacklist.includes(upper);
    const byName = list.find((entry) => entry.name.toUpperCase() === upper);
    const byKey = list.find((entry) => entry.keys.includes(key));

    if (!byName && !byKey) {
      if (blacklisted) continue;
      list.push(newEntry(name, [key]));
    } else if (byName && !byKey) {
      if (!byName.keys.includes(key)) byName.keys.push(key);
    } else if (!byName && byKey) {
      const onlyKey = byKey.keys.every((k) => k === key);
      if (onlyKey) {
        // The cue was retyped: the entry follows it, unless the new name was deleted by hand.
        if (blacklisted) without(list, byKey);
        else byKey.name = name;
      } else {
        if (blacklisted) continue;
        list.push(newEntry(name, [key]));
        byKey.keys = byKey.keys.filter((k) => k !== key);
      }
    } else if (byName !== byKey) {
      const from = byKey!;
      const to = byName!;
      from.keys = from.keys.filter((k) => k !== key);
      if (!to.keys.includes(key)) to.keys.push(key);
      if (from.keys.length === 0 && from.bio === "") without(list, from);
    } else {
      continue;
    }
    changed = true;
  }

  if (!changed) return [list, false];
  await storeSet(CharactersStore, listKey(scriptId), list);
  await storeSave(CharactersStore);
  return [list, true];
}

/** Drops the keys of cues that went away; entries left without keys or bio go too. */
export async function removeCharacterKeys(keys: string[]): Promise<[CharacterEntry[], boolean]> {
  const scriptId = await currentScriptId();
  if (!scriptId || keys.length === 0) return [[], false];
  const list = await readList(scriptId);
  if (!list) return [[], false];
  let changed = false;
  for (const key of keys) {
    const entry = list.find((e) => e.keys.includes(key));
    if (!entry) continue;
    entry.keys = entry.keys.filter((k) => k !== key);
    if (entry.keys.length === 0 && entry.bio === "") without(list, entry);
    changed = true;
  }
  if (!changed) return [[], false];
  await storeSet(CharactersStore, listKey(scriptId), list);
  await storeSave(CharactersStore);
  return [list, true];
}

export async function listCharacters(): Promise<CharacterListItem[]> {
  const scriptId = await currentScriptId();
  if (!scriptId) return [];
  const list = (await readList(scriptId)) ?? [];
  return list.map(({ name, bio, id }) => ({ name, bio, id }));
}

/**
 * Node keys live only as long as an editor session: on opening a script,
 * entries with a bio stay with no keys, the rest are gathered again from cues.
 */
export async function resetCharacterKeys(scriptId: string): Promise<boolean> {
  const list = await readList(scriptId);
  if (!list) return false;
  const kept = list.filter((entry) => entry.bio).map((entry) => ({ ...entry, keys: [] }));
  await storeSet(CharactersStore, listKey(scriptId), kept);
  await storeSave(CharactersStore);
  return true;
}

/** Renames and/or describes an entry; returns its old name, "" for an unknown id. */
export async function editCharacter(id: string, name: string, bio: string | null): Promise<string | undefined> {
  const scriptId = await currentScriptId();
  if (!scriptId) return undefined;
  const list = (await readList(scriptId)) ?? [];
  const entry = list.find((e) => e.id === id);
  if (!entry) return "";
  const oldName = entry.name;
  if (name) entry.name = name;
  if (bio !== null) entry.bio = bio;
  await storeSet(CharactersStore, listKey(scriptId), list);
  const blacklist = await readBlacklist(scriptId);
  const at = blacklist.indexOf((name || oldName).trim().toUpperCase());
  if (at >= 0) {
    blacklist.splice(at, 1);
    await storeSet(CharactersStore, blacklistKey(scriptId), blacklist);
  }
  await storeSave(CharactersStore);
  return oldName;
}

/** Adds an entry by hand, even beside one of the same name. */
export async function addCharacter(name: string, bio: string): Promise<void> {
  const scriptId = await currentScriptId();
  if (!scriptId) return;
  const trimmed = name.trim();
  const blacklist = await readBlacklist(scriptId);
  const at = blacklist.indexOf(trimmed.toUpperCase());
  if (at >= 0) {
    blacklist.splice(at, 1);
    await storeSet(CharactersStore, blacklistKey(scriptId), blacklist);
  }
  const list = (await readList(scriptId)) ?? [];
  list.push(newEntry(trimmed, [], bio));
  await storeSet(CharactersStore, listKey(scriptId), list);
  await storeSave(CharactersStore);
}

/** Deletes an entry by hand; its name is not taken from cues again. */
export async function deleteCharacter(id: string): Promise<void> {
  const scriptId = await currentScriptId();
  if (!scriptId) return;
  const list = (await readList(scriptId)) ?? [];
  const entry = list.find((e) => e.id === id);
  if (!entry) return;
  const blacklist = await readBlacklist(scriptId);
  blacklist.push(entry.name.toUpperCase());
  without(list, entry);
  await storeSet(CharactersStore, listKey(scriptId), list);
  await storeSet(CharactersStore, blacklistKey(scriptId), blacklist);
  await storeSave(CharactersStore);
}
