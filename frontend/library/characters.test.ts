import { beforeEach, describe, expect, it } from "vitest";
import { CharactersStore, dropUserStores, storeGet, storeSet } from "../storage/stores";
import { signedInUser } from "../storage/test-support";
import {
  addCharacter,
  deleteCharacter,
  editCharacter,
  listCharacters,
  removeCharacterKeys,
  resetCharacterKeys,
  updateCharactersFromCues,
} from "./characters";
import type { CharacterEntry } from "./types";

const SCRIPT = "SCRIPT000001";
const stored = () => storeGet<CharacterEntry[]>(CharactersStore, `characters.${SCRIPT}`);
const blacklist = () => storeGet<string[]>(CharactersStore, `blacklist.${SCRIPT}`);
const entry = (name: string, keys: string[], bio = "", id = `${name.slice(0, 3).padEnd(3, "x")}000000`) => ({ name, keys, bio, id });
const cue = (content: string, key: string) => ({ content, key });
const names = (list: CharacterEntry[]) => list.map((e) => [e.name, e.keys, e.bio]);

beforeEach(async () => {
  await signedInUser({ currentId: SCRIPT });
});

describe("updateCharactersFromCues", () => {
  // [case, list before, blacklist, cues, list after (name, keys, bio), changed]
  const table: [string, CharacterEntry[], string[], { content: string; key: string }[], unknown[], boolean][] = [
    ["1: a new name is added", [], [], [cue("JANE", "k1")], [["JANE", ["k1"], ""]], true],
    ["1: a blacklisted new name is not (case 5)", [], ["JANE"], [cue("jane", "k1")], [], false],
    ["2: an extension and small letters match by name", [entry("JANE", ["k1"])], [], [cue("JANE (V.O.)", "k2"), cue("jane", "k3")], [["JANE", ["k1", "k2", "k3"], ""]], true],
    ["3a: the only cue retyped renames, bio and id kept", [entry("JANE", ["k1"], "pilot")], [], [cue("JOHN", "k1")], [["JOHN", ["k1"], "pilot"]], true],
    ["3a: the only cue retyped to a blacklisted name removes the entry, bio and all", [entry("JANE", ["k1"], "pilot")], ["JOHN"], [cue("John", "k1")], [], true],
    ["3b: one of two cues retyped makes a new entry", [entry("JANE", ["k1", "k2"])], [], [cue("JOHN", "k2")], [["JANE", ["k1"], ""], ["JOHN", ["k2"], ""]], true],
    ["3c: one of two cues retyped to a blacklisted name changes nothing", [entry("JANE", ["k1", "k2"])], ["JOHN"], [cue("JOHN", "k2")], [["JANE", ["k1", "k2"], ""]], false],
    ["4: a cue moves to an existing name; the emptied entry goes", [entry("JANE", ["k1"]), entry("BOB", ["k2"])], [], [cue("Bob", "k1")], [["BOB", ["k2", "k1"], ""]], true],
    ["4: an emptied entry with a bio stays", [entry("JANE", ["k1"], "pilot"), entry("BOB", ["k2"])], [], [cue("BOB", "k1")], [["JANE", [], "pilot"], ["BOB", ["k2", "k1"], ""]], true],
    ["4: an entry with keys left stays", [entry("JANE", ["k1", "k3"]), entry("BOB", [])], [], [cue("BOB", "k1")], [["JANE", ["k3"], ""], ["BOB", ["k1"], ""]], true],
    ["5: the same entry by name and key", [entry("JANE", ["k1"])], [], [cue("JANE (CONT'D)", "k1")], [["JANE", ["k1"], ""]], false],
    ["a cue of only parentheses is the empty name", [], [], [cue("(V.O.)", "k1")], [["", ["k1"], ""]], true],
    ["later cues see earlier changes", [], [], [cue("JANE", "k1"), cue("JOHN", "k1"), cue("JOHN", "k2")], [["JOHN", ["k1", "k2"], ""]], true],
  ];

  it.each(table)("%s", async (_case, before, black, cues, after, changed) => {
    if (before.length) await storeSet(CharactersStore, `characters.${SCRIPT}`, before);
    if (black.length) await storeSet(CharactersStore, `blacklist.${SCRIPT}`, black);
    const [list, didChange] = await updateCharactersFromCues(cues);
    expect(didChange).toBe(changed);
    expect(names(list)).toEqual(after);
    if (changed) expect(await stored()).toEqual(list);
    else expect((await stored()) ?? []).toEqual(before);
    for (const e of list) expect(e.id).toMatch(/^[A-Za-z0-9]{9}$/);
  });

  it("keeps the id of a renamed entry and gives new entries fresh ids", async () => {
    const [[jane]] = await updateCharactersFromCues([cue("JANE", "k1")]);
    const [[john]] = await updateCharactersFromCues([cue("JOHN", "k1")]);
    expect(john.id).toBe(jane.id);
    const [list] = await updateCharactersFromCues([cue("MAX", "k2")]);
    expect(list[1].id).not.toBe(jane.id);
  });

  it("changes nothing without a current script or without stores", async () => {
    await signedInUser({ currentId: "" });
    expect(await updateCharactersFromCues([cue("JANE", "k1")])).toEqual([[], false]);
    dropUserStores();
    expect(await updateCharactersFromCues([cue("JANE", "k1")])).toEqual([[], false]);
    expect(await listCharacters()).toEqual([]);
  });
});

describe("removeCharacterKeys", () => {
  it("drops keys; entries without keys go unless they have a bio", async () => {
    await storeSet(CharactersStore, `characters.${SCRIPT}`, [entry("JANE", ["k1"], "pilot"), entry("BOB", ["k2"]), entry("MAX", ["k3", "k4"])]);
    const [list, changed] = await removeCharacterKeys(["k1", "k2", "k3", "unknown"]);
    expect(changed).toBe(true);
    expect(names(list)).toEqual([["JANE", [], "pilot"], ["MAX", ["k4"], ""]]);
    expect(await stored()).toEqual(list);
    expect(await removeCharacterKeys(["unknown"])).toEqual([[], false]);
    expect(await removeCharacterKeys([])).toEqual([[], false]);
  });
});

describe("characters edited by hand", () => {
  it("blacklists a deleted name and lets it back in only when added by hand", async () => {
    const [[bob]] = await updateCharactersFromCues([cue("BOB", "k1")]);
    await deleteCharacter(bob.id);
    expect(await blacklist()).toEqual(["BOB"]);
    expect(await updateCharactersFromCues([cue("Bob", "k2")])).toEqual([[], false]);

    await addCharacter("  bob ", "a cook");
    await addCharacter("bob", "");
    expect(await blacklist()).toEqual([]);
    expect((await listCharacters()).map((c) => [c.name, c.bio])).toEqual([
      ["bob", "a cook"],
      ["bob", ""],
    ]);
  });

  it("needs as many additions as deletions to clear a name", async () => {
    await addCharacter("ANN", "");
    await addCharacter("Ann", "");
    for (const c of await listCharacters()) await deleteCharacter(c.id);
    expect(await blacklist()).toEqual(["ANN", "ANN"]);
    await addCharacter("ann", "");
    expect(await blacklist()).toEqual(["ANN"]);
    expect(await updateCharactersFromCues([cue("ANN", "k1")])).toMatchObject([[{ name: "ann", keys: ["k1"] }], true]);
  });

  it("edits bio and name, clearing the new name from the blacklist", async () => {
    await storeSet(CharactersStore, `characters.${SCRIPT}`, [entry("JANE", ["k1"], "old", "JANE00001")]);
    await storeSet(CharactersStore, `blacklist.${SCRIPT}`, ["MARY", "JANE"]);
    expect(await editCharacter("JANE00001", "", "new bio")).toBe("JANE");
    expect(await stored()).toEqual([entry("JANE", ["k1"], "new bio", "JANE00001")]);
    expect(await blacklist()).toEqual(["MARY"]);
    expect(await editCharacter("JANE00001", " Mary ", null)).toBe("JANE");
    expect(await stored()).toEqual([entry(" Mary ", ["k1"], "new bio", "JANE00001")]);
    expect(await blacklist()).toEqual([]);
    expect(await editCharacter("UNKNOWN", "X", "y")).toBe("");
    await deleteCharacter("UNKNOWN");
    expect(await stored()).toHaveLength(1);
  });

  it("lists without keys and resets keys when a script opens", async () => {
    await storeSet(CharactersStore, `characters.${SCRIPT}`, [entry("A", ["k1"]), entry("B", ["k2"], "bio"), entry("C", [])]);
    const list = await listCharacters();
    expect(list).toEqual([
      { name: "A", bio: "", id: "Axx000000" },
      { name: "B", bio: "bio", id: "Bxx000000" },
      { name: "C", bio: "", id: "Cxx000000" },
    ]);
    expect(await resetCharacterKeys(SCRIPT)).toBe(true);
    expect(await stored()).toEqual([entry("B", [], "bio")]);
    expect(await resetCharacterKeys("OTHER")).toBe(false);
  });
});
