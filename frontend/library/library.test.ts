import { afterEach, describe, expect, it, vi } from "vitest";
import { gunzipSync } from "fflate";
import { DEFAULT_SCRIPT_SETTINGS, newScriptSettings, type ScriptSettings } from "../records/script-settings";
import { MissingScriptError, readScriptFile, writeScriptFile } from "../storage/script-file";
import { scrambleText } from "../storage/scramble";
import { CharactersStore, SettingsStore, storeGet, storeKeys, storeSave, storeSet } from "../storage/stores";
import { isNeverSavedScreenplay } from "../storage/session";
import type { FakeBridge } from "../tests/fake-bridge";
import { fakeService, settle, signedInUser, USER_ID, DEVICE_ID } from "../storage/test-support";
import { currentScriptId, readUserRecord, writeUserRecord } from "../storage/user-record";
import { createFolder, deleteFolder, ensureFolder, listFolders, renameFolder, sortByName } from "./folders";
import {
  createDraft,
  createScreenplay,
  deleteDraft,
  deleteScreenplay,
  latestDraft,
  listScripts,
  moveScreenplay,
  holdSavesUntilWritten,
  openScript,
  saveScript,
} from "./scripts";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// The service holds no copy of the script yet: the save's upload may go out.
const noCopyYet = async () => new Response(JSON.stringify({ data: {} }));

const DOC = { root: { children: [], direction: null, format: "", indent: 0, type: "root", version: 1 } };
const settingsOf = (id: string) => storeGet<ScriptSettings>(SettingsStore, `settings.${id}`);
const deleted = () => storeGet<string[]>(SettingsStore, "deleted");

describe("saveScript", () => {
  it("names a script on its first save and counts every save", async () => {
    const { bridge } = await signedInUser();
    const calls = fakeService(() => ({ body: { message: "Success!" } }));
    const first = (await saveScript(JSON.stringify(DOC), newScriptSettings()))!;
    const id = await currentScriptId();
    expect(id).toMatch(/^[A-Za-z0-9]{12}$/);
    expect(first).toMatchObject({ version: 2, lastModifiedDeviceId: DEVICE_ID, lastCloudSave: "" });
    expect(first.lastModified).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(await readScriptFile(id)).toEqual(DOC);
    expect(bridge.readBytes(`${USER_ID}/scripts/${id}.tslnx`)).toBeDefined();

    const second = (await saveScript(JSON.stringify(DOC), first))!;
    expect(second.version).toBe(3);
    expect(await currentScriptId()).toBe(id);
    expect(await settingsOf(id)).toEqual(second);
    expect(calls).toEqual([]); // cloud saving is off
  });

  it("writes, stamps and uploads nothing of a locked draft", async () => {
    const { bridge } = await signedInUser({ cloudSave: true, token: "jwt", currentId: "SCRIPT000001" });
    const calls = fakeService(() => ({ body: { message: "Success!" } }));
    const locked = { ...newScriptSettings(), locked: true, lastModified: "2025-01-05T15:07:00.000Z", version: 7 };
    const answer = await saveScript(JSON.stringify(DOC), locked);
    expect(answer).toEqual({ ...newScriptSettings(), locked: true, lastModified: "2025-01-05T15:07:00.000Z", version: 7 });
    expect(bridge.readBytes(`${USER_ID}/scripts/SCRIPT000001.tslnx`)).toBeFalsy();
    expect(await settingsOf("SCRIPT000001")).toBeFalsy();
    expect(calls).toEqual([]);
  });

  it("sets lastCloudSave only when the upload succeeds, and sends the gzip body", async () => {
    const { bridge } = await signedInUser({ cloudSave: true, token: "jwt", currentId: "SCRIPT000001" });
    let answer: { status?: number; body: unknown } = { body: { message: "Success!" } };
    const calls = fakeService(() => answer);
    const saved = (await saveScript(JSON.stringify(DOC), newScriptSettings()))!;
    expect(saved.lastCloudSave).toBe(saved.lastModified);
    const upload = calls.find((call) => call.url.endsWith("/save_screenplay"))!;
    expect(upload).toMatchObject({ method: "POST", headers: { Authorization: "Bearer jwt", "Content-Encoding": "gzip" } });
    const body = JSON.parse(new TextDecoder().decode(gunzipSync(upload.body as Uint8Array)));
    expect(Object.keys(body)).toEqual(["id", "settings", "screenplay", "characters", "blacklist"]);
    expect(body).toMatchObject({ id: "SCRIPT000001", screenplay: DOC, characters: [], blacklist: [], settings: { version: 2 } });

    const uploadedAt = saved.lastModified;
    answer = { status: 500, body: { message: "Server is tired" } };
    const again = (await saveScript(JSON.stringify(DOC), saved))!;
    expect(again.version).toBe(3);
    expect(again.lastCloudSave).toBe(uploadedAt);
    expect(await settingsOf("SCRIPT000001")).toEqual(again);

    // An upload that cannot be formed still leaves the save stored.
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.failOn("plugin:store|get", "resource id 9 is invalid", (args) => (args as { key: string }).key === scrambleText("characters.SCRIPT000001"));
    const third = (await saveScript(JSON.stringify(DOC), again))!;
    expect(third).toMatchObject({ version: 4, lastCloudSave: uploadedAt });
    expect(await settingsOf("SCRIPT000001")).toEqual(third);
  });

  it("stores its stamps before the upload, so they never wait for the service", async () => {
    await signedInUser({ cloudSave: true, token: "jwt", currentId: "SCRIPT000001" });
    let answer: ((response: Response) => void) | null = null;
    vi.stubGlobal("fetch", (url: string) => (url.endsWith("/save_screenplay") ? new Promise<Response>((resolve) => (answer = resolve)) : noCopyYet()));
    const settings = newScriptSettings();
    let stored: ScriptSettings | null = null;
    const saving = saveScript(JSON.stringify(DOC), settings, (record) => (stored = record));
    await vi.waitFor(() => expect(stored).toBe(settings));
    // The service has not answered: the record is stamped and stored all the same.
    expect(await settingsOf("SCRIPT000001")).toMatchObject({ version: 2, lastModified: settings.lastModified, lastCloudSave: "" });
    expect(settings.version).toBe(2);

    await vi.waitFor(() => expect(answer).not.toBeNull());
    answer!(new Response(JSON.stringify({ message: "Success!" })));
    expect(await saving).toBe(settings);
    expect(settings.lastCloudSave).toBe(settings.lastModified);
    expect(await settingsOf("SCRIPT000001")).toMatchObject({ version: 2, lastCloudSave: settings.lastModified });
  });

  it("lets a late upload's acknowledgement change no later save's record", async () => {
    await signedInUser({ cloudSave: true, token: "jwt", currentId: "SCRIPT000001" });
    const answers: ((response: Response) => void)[] = [];
    vi.stubGlobal("fetch", (url: string) =>
      url.endsWith("/save_screenplay") ? new Promise<Response>((resolve) => answers.push(resolve)) : noCopyYet(),
    );
    const first = saveScript(JSON.stringify(DOC), newScriptSettings());
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    const later = (await settingsOf("SCRIPT000001"))!;
    const second = saveScript(JSON.stringify(DOC), later);
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[0](new Response(JSON.stringify({ message: "Success!" })));
    await first;
    expect(await settingsOf("SCRIPT000001")).toMatchObject({ version: 3, lastCloudSave: "" });
    answers[1](new Response(JSON.stringify({ message: "Success!" })));
    const saved = (await second)!;
    expect(await settingsOf("SCRIPT000001")).toMatchObject({ version: 3, lastCloudSave: saved.lastModified });
  });

  it("fails the save when the script file cannot be written", async () => {
    const { bridge } = await signedInUser({ currentId: "SCRIPT000001" });
    const settings = newScriptSettings();
    const before = structuredClone(settings);
    bridge.failOn("plugin:fs|write_file", "failed to open file at path: x with error: No space left on device (os error 28)");
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(saveScript(JSON.stringify(DOC), settings)).rejects.toThrow();
    expect(log).toHaveBeenCalledWith(expect.stringMatching(/^Error: failed to open file/));
    expect(settings).toEqual(before);
    expect(await settingsOf("SCRIPT000001")).toBeNull();
  });

  it.each([
    ["no settings", null],
    ["the empty record of no open script", {}],
  ])("returns null and writes nothing with %s", async (_name, settings) => {
    const { bridge } = await signedInUser();
    const before = bridge.calls.length;
    expect(await saveScript(JSON.stringify(DOC), settings)).toBeNull();
    expect(bridge.calls.length).toBe(before);
  });

  it("stamps and returns the record it was given, keeping its page and element records", async () => {
    await signedInUser({ currentId: "SCRIPT000001" });
    const settings = newScriptSettings();
    const { pages, elements } = settings;
    const saved = await saveScript(JSON.stringify(DOC), settings);
    expect(saved).toBe(settings);
    expect(saved!.pages).toBe(pages);
    expect(saved!.elements).toBe(elements);
    expect(settings.version).toBe(2);
    expect(await settingsOf("SCRIPT000001")).toEqual(settings);
  });

  it("leaves the record unstamped when the settings store cannot be saved", async () => {
    const { bridge } = await signedInUser({ currentId: "SCRIPT000001" });
    const settings = newScriptSettings();
    const before = structuredClone(settings);
    bridge.failOn("plugin:store|save", "failed to write store: No space left on device (os error 28)");
    await expect(saveScript(JSON.stringify(DOC), settings)).rejects.toBeDefined();
    expect(settings).toEqual(before);
  });
});

describe("screenplays and drafts", () => {
  it("creates screenplays of one unsaved draft each", async () => {
    await signedInUser();
    const [a, listA] = await createScreenplay("F1");
    const [b, listB] = await createScreenplay();
    expect(listA).toHaveLength(1);
    expect(listB).toHaveLength(2);
    const sa = (await settingsOf(a))!;
    expect(sa).toMatchObject({ baseId: a, revision: 1, version: 1, locked: false, folderId: "F1", lastCloudSave: "" });
    expect(sa.titlePage).toMatchObject({ author: "Ada Writer", title: "Untitled" });
    expect((await settingsOf(b))!).toMatchObject({ baseId: b, folderId: "" });
    expect(DEFAULT_SCRIPT_SETTINGS).toMatchObject({ baseId: "", folderId: "", titlePage: { author: "John Doe" } });
    await expect(openScript(a)).rejects.toThrow(MissingScriptError);
    await expect(openScript(a)).rejects.toThrow(/^failed to open file at path: .*\(os error 2\)$/);
    expect(await currentScriptId()).toBe(a);
  });

  it("branches a new draft from an older one and locks the latest", async () => {
    await signedInUser({ cloudSave: true, token: "jwt" });
    const calls = fakeService(() => ({ body: { message: "Success!" } }));
    const [one] = await createScreenplay();
    const base = (await settingsOf(one))!;
    await storeSet(SettingsStore, `settings.${one}`, { ...base, logline: "first draft" });
    await writeScriptFile(one, { root: { tag: "draft one" } });
    const [two] = await createDraft(one);
    const [three] = await createDraft(two);
    const three0 = (await settingsOf(three))!;
    const oneBefore = (await settingsOf(one))!;
    expect(oneBefore.locked).toBe(true);
    expect(three0).toMatchObject({ revision: 3, version: 0, locked: false, lastCloudSave: "" });

    const [four, list] = await createDraft(one);
    const s4 = (await settingsOf(four))!;
    expect(s4).toMatchObject({ revision: 4, version: 0, locked: false, baseId: one, logline: "first draft" });
    expect(await readScriptFile(four)).toEqual({ root: { tag: "draft one" } });
    expect((await settingsOf(three))!).toMatchObject({ locked: true, version: 1 });
    expect((await settingsOf(one))!).toEqual(oneBefore);
    expect(await currentScriptId()).toBe(one);
    expect(list.map((s) => s.revision).sort()).toEqual([1, 2, 3, 4]);
    expect(await latestDraft(one)).toEqual([4, four]);
    expect(await latestDraft("nothing")).toEqual([0, ""]);

    await settle();
    const uploads = calls.filter((c) => c.url.endsWith("/save_screenplay"));
    expect(uploads).toHaveLength(3);
  });

  it("branches for a user who never had a current script", async () => {
    await signedInUser();
    const [one] = await createScreenplay();
    await writeScriptFile(one, { root: { tag: "source" } });
    const [draft] = await createDraft(one);
    expect(await readScriptFile(draft)).toEqual({ root: { tag: "source" } });
  });

  it("creates nothing when branching from an unknown id", async () => {
    await signedInUser();
    const [id, list] = await createDraft("UNKNOWN");
    expect(id).toBe("");
    expect(list).toEqual([]);
  });

  it("deletes a whole screenplay with one tombstone per draft and one remote delete", async () => {
    const { bridge } = await signedInUser({ cloudSave: true, token: "jwt" });
    const calls = fakeService(() => ({ body: { message: "Success!" } }));
    const [one] = await createScreenplay();
    await writeScriptFile(one, DOC);
    const [two] = await createDraft(one);
    const [three] = await createDraft(two);
    const [other] = await createScreenplay();
    for (const id of [one, two, three]) {
      await storeSet(CharactersStore, `characters.${id}`, []);
      await storeSet(CharactersStore, `blacklist.${id}`, ["X"]);
    }
    await settle();
    calls.length = 0;

    const list = await deleteScreenplay(two);
    expect(list.map((s) => s.id)).toEqual([other]);
    expect((await deleted())!.sort()).toEqual([one, two, three].map((id) => `screenplay.${id}`).sort());
    expect(await storeKeys(CharactersStore)).toEqual([]);
    for (const id of [one, two, three]) expect(bridge.exists(`${USER_ID}/scripts/${id}.tslnx`)).toBe(false);
    await settle();
    expect(calls.map((c) => [c.url.split("/").pop(), c.body])).toEqual([["delete_item", { type: "screenplay", id: two }]]);

    expect(await deleteScreenplay("UNKNOWN")).toEqual(list);
    expect((await deleted())!).toHaveLength(3);
  });

  it("deleting the latest draft leaves the one before locked", async () => {
    await signedInUser();
    const [one] = await createScreenplay();
    await writeScriptFile(one, DOC);
    const [two] = await createDraft(one);
    await deleteDraft(two);
    expect((await settingsOf(one))!.locked).toBe(true);
    expect(await settingsOf(two)).toBeNull();
    expect(await deleted()).toEqual([`screenplay.${two}`]);
  });

  it("moves every draft of a screenplay without touching versions", async () => {
    await signedInUser();
    const [one] = await createScreenplay();
    await writeScriptFile(one, DOC);
    const [two] = await createDraft(one);
    const before = [(await settingsOf(one))!, (await settingsOf(two))!];
    const list = await moveScreenplay(one, "F9");
    expect(list.map((s) => s.folderId)).toEqual(["F9", "F9"]);
    const after = [(await settingsOf(one))!, (await settingsOf(two))!];
    after.forEach((s, i) => expect(s).toEqual({ ...before[i], folderId: "F9" }));
  });
});

describe("folders", () => {
  it("creates, renames and lists folders; an empty name is New Folder", async () => {
    await signedInUser();
    const [id, folders] = await createFolder("");
    expect(folders).toEqual([{ id, name: "New Folder" }]);
    expect(await renameFolder(id, "Drafts")).toEqual([{ id, name: "Drafts" }]);
    expect(await renameFolder("UNKNOWN", "Ghost")).toEqual([{ id, name: "Drafts" }]);
  });

  it("deleting a folder moves its screenplays to the top level unchanged otherwise", async () => {
    await signedInUser();
    const [folder] = await createFolder("Old");
    const [inside] = await createScreenplay(folder);
    const before = (await settingsOf(inside))!;
    expect(await deleteFolder(folder)).toEqual([]);
    expect((await settingsOf(inside))!).toEqual({ ...before, folderId: "" });
    expect(await deleted()).toEqual([`folder.${folder}`]);
  });

  it("re-creates a folder that a script still names", async () => {
    await signedInUser();
    await storeSet(SettingsStore, "settings.S1", { ...newScriptSettings(), baseId: "S1", folderId: "LOSTFOLDER01" });
    await storeSet(SettingsStore, "settings.NOTITLE", { baseId: "X" });
    const scripts = await listScripts();
    expect(scripts).toEqual([
      { id: "S1", baseId: "S1", revision: 1, locked: false, title: "Untitled", pageCount: 0, folderId: "LOSTFOLDER01", draftNote: "" },
    ]);
    expect(await listFolders()).toEqual([{ id: "LOSTFOLDER01", name: "New Folder" }]);
    const record = await storeGet(SettingsStore, "folder.LOSTFOLDER01");
    await ensureFolder("LOSTFOLDER01");
    expect(await storeGet(SettingsStore, "folder.LOSTFOLDER01")).toEqual(record);
  });

  it("lists the stored folders, taking known records as given and reading the rest", async () => {
    await signedInUser();
    const [kept] = await createFolder("On disk");
    const [known] = await createFolder("Stale name");
    const listed = await listFolders(new Map([[known, { name: "Just written" }], ["NOTSTORED", { name: "Ghost" }]]));
    expect(sortByName(listed)).toEqual([
      { id: known, name: "Just written" },
      { id: kept, name: "On disk" },
    ]);
  });

  it("sorts by lower-cased name, equal names in their order", () => {
    const list = [{ name: "beta" }, { name: "Alpha" }, { name: "gamma" }, { name: "ALPHA", n: 2 }, { name: "alpha", n: 3 }];
    expect(sortByName(list)).toBe(list);
    expect(list.map((i) => i.name)).toEqual(["Alpha", "ALPHA", "alpha", "beta", "gamma"]);
    const odd = [{ name: "b" }, { name: null as unknown as string }];
    expect(sortByName(odd)).toBe(odd);
  });
});

describe("opening scripts", () => {
  it("opens the current script or the one given, resetting character keys", async () => {
    await signedInUser();
    expect(await openScript()).toEqual({});
    await writeScriptFile("S1", DOC);
    await storeSet(CharactersStore, "characters.S1", [
      { name: "JANE", keys: ["k1"], bio: "pilot", id: "aaaaaaaaa" },
      { name: "BOB", keys: ["k2"], bio: "", id: "bbbbbbbbb" },
    ]);
    expect(await openScript("S1")).toEqual(DOC);
    expect(await currentScriptId()).toBe("S1");
    expect((await readUserRecord())!.name).toBe("Ada Writer");
    expect(await storeGet(CharactersStore, "characters.S1")).toEqual([
      { name: "JANE", keys: [], bio: "pilot", id: "aaaaaaaaa" },
    ]);
    expect(await openScript()).toEqual(DOC);
  });
});

describe("a library stopped after any step", () => {
  type Entries = Map<string, unknown>;
  const SETTINGS_PATH = `${USER_ID}/.settings.tslnx`;

  const unscrambled = (raw: Iterable<[string, unknown]>): Entries =>
    new Map([...raw].map(([key, value]) => [scrambleText(key), JSON.parse(scrambleText(String(value)))]));

  /** The settings store as the host holds it now, and as its file last saved it. */
  function settingsViews(bridge: FakeBridge): [string, Entries][] {
    const saved = bridge.readBytes(SETTINGS_PATH);
    const file = saved ? unscrambled(Object.entries(JSON.parse(new TextDecoder().decode(saved)))) : new Map();
    return [
      ["held by the host", unscrambled(bridge.storeEntries(SETTINGS_PATH) ?? new Map())],
      ["saved in its file", file],
    ];
  }

  /**
   * Every draft a store names has its script file (or is a new screenplay,
   * never saved), and no draft was locked without a newer draft to write in.
   */
  function expectConsistent(bridge: FakeBridge, step: number, lockedBefore: ReadonlySet<string> = new Set()): void {
    for (const [view, entries] of settingsViews(bridge)) {
      const drafts = [...entries].filter(([key]) => key.startsWith("settings.")) as [string, ScriptSettings][];
      for (const [key, settings] of drafts) {
        const id = key.slice("settings.".length);
        const fine = bridge.exists(`${USER_ID}/scripts/${id}.tslnx`) || isNeverSavedScreenplay(settings);
        expect(fine, `after step ${step}, the store ${view} names ${id}, whose file is missing`).toBe(true);
        if (!settings.locked || lockedBefore.has(id)) continue;
        const newer = drafts.some(([, other]) => other.baseId === settings.baseId && other.revision > settings.revision);
        expect(newer, `after step ${step}, the store ${view} has ${id} locked without a newer draft`).toBe(true);
      }
    }
  }

  const lockedIn = (bridge: FakeBridge): Set<string> =>
    new Set(
      [...settingsViews(bridge)[0][1]]
        .filter(([key, settings]) => key.startsWith("settings.") && (settings as ScriptSettings).locked)
        .map(([key]) => key.slice("settings.".length)),
    );

  interface Library {
    bridge: FakeBridge;
    saved: string;
    neverSaved: string;
    newer: string;
  }

  /** A screenplay of two saved drafts (the second the current script) and a new one, never saved; all stored and saved. */
  async function library(): Promise<Library> {
    const { bridge } = await signedInUser();
    const [saved] = await createScreenplay();
    await writeScriptFile(saved, DOC);
    const [newer] = await createDraft(saved);
    const [neverSaved] = await createScreenplay();
    await storeSave(SettingsStore);
    expectConsistent(bridge, 0);
    return { bridge, saved, neverSaved, newer };
  }

  const operations: [string, (library: Library) => Promise<unknown>][] = [
    ["saving a script for the first time", async () => {
      await writeUserRecord({ ...(await readUserRecord())!, currentId: "" }, false);
      return saveScript(JSON.stringify(DOC), newScriptSettings());
    }],
    ["saving the current script", ({ newer }) => settingsOf(newer).then((s) => saveScript(JSON.stringify(DOC), s))],
    ["branching a new draft", ({ saved }) => createDraft(saved)],
    ["branching a never-saved screenplay", ({ neverSaved }) => createDraft(neverSaved)],
    ["deleting a draft", ({ newer }) => deleteDraft(newer)],
    ["deleting a screenplay", ({ saved }) => deleteScreenplay(saved)],
    ["creating a screenplay", () => createScreenplay()],
  ];

  it.each(operations)("%s leaves the old library or the new one, never a draft without its text", async (_name, operation) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const whole = await library();
    const start = whole.bridge.calls.length;
    const locked = lockedIn(whole.bridge);
    await operation(whole);
    const steps = whole.bridge.calls.length - start;
    expect(steps).toBeGreaterThan(2);
    expectConsistent(whole.bridge, steps, locked);

    for (let step = 0; step < steps; step++) {
      const stopped = await library();
      const locked = lockedIn(stopped.bridge);
      stopped.bridge.stopAfter(step);
      await operation(stopped).catch(() => {});
      expectConsistent(stopped.bridge, step, locked);
    }
  });

  it("branches a never-saved screenplay from the document it opens as", async () => {
    await signedInUser();
    const [one] = await createScreenplay();
    const [two] = await createDraft(one);
    expect(two).toMatch(/^[A-Za-z0-9]{12}$/);
    const document = await readScriptFile(two);
    expect(JSON.stringify(document)).toContain("FADE IN:");
    expect((await settingsOf(one))!.locked).toBe(true);
  });

  it("never branches a saved draft whose file has gone", async () => {
    const { bridge } = await signedInUser();
    const [one] = await createScreenplay();
    await writeScriptFile(one, DOC);
    const [two] = await createDraft(one);
    await bridge.invoke("plugin:fs|remove", { path: `${USER_ID}/scripts/${two}.tslnx`, options: { baseDir: 14 } });
    const before = await storeKeys(SettingsStore);
    await expect(createDraft(two)).rejects.toThrow(MissingScriptError);
    expect((await storeKeys(SettingsStore)).sort()).toEqual(before.sort());
    expect((await settingsOf(two))!.locked).toBe(false);
  });
});

describe("a blank opened in place of a lost text", () => {
  const blankWith = (text: string, element = "shot") => ({
    root: {
      type: "root", version: 1, direction: null, format: "", indent: 0,
      children: [{
        type: "page", version: 1, direction: null, format: "", indent: 0, number: 1, lines: 3, splitTop: false, splitBottom: false, contdCharacter: "",
        children: [{ type: "screenplay_element", version: 1, direction: null, format: "", indent: 0, element, lines: 2, notes: [], styles: { topMargin: 1 },
          children: [{ detail: 0, format: 0, mode: "normal", style: "", text, type: "text", version: 1 }] }],
      }],
    },
  });

  it("is not saved until the writer writes in it, then saved as any script", async () => {
    const { bridge } = await signedInUser({ cloudSave: true, token: "jwt", currentId: "LOSTSCRIPT01" });
    const calls = fakeService(() => ({ body: { message: "Success!" } }));
    const settings = { ...newScriptSettings(), baseId: "LOSTSCRIPT01", version: 5, lastCloudSave: "2026-01-01T00:00:00.000Z" };
    await storeSet(SettingsStore, "settings.LOSTSCRIPT01", settings);
    holdSavesUntilWritten("LOSTSCRIPT01", blankWith("FADE IN:"));

    // The page flow's counts differ from the record's; the writing does not.
    expect(await saveScript(JSON.stringify(blankWith("FADE IN:")), settings)).toBe(settings);
    expect(settings.version).toBe(5);
    expect(bridge.readBytes(`${USER_ID}/scripts/LOSTSCRIPT01.tslnx`)).toBeUndefined();
    expect(calls).toEqual([]);

    for (const [text, element] of [["FADE IN:", "action"], ["FADE IN: a word", "shot"]]) {
      holdSavesUntilWritten("LOSTSCRIPT01", blankWith("FADE IN:"));
      const saved = (await saveScript(JSON.stringify(blankWith(text, element)), { ...settings }))!;
      expect(saved.version).toBe(6);
      expect(await readScriptFile("LOSTSCRIPT01")).toEqual(blankWith(text, element));
    }
    expect(calls.filter((call) => call.url.endsWith("/save_screenplay"))).toHaveLength(2);
  });

  it("takes an opening laid out again by the page flow as untouched", async () => {
    await signedInUser({ currentId: "LOSTSCRIPT01" });
    const settings = { ...newScriptSettings(), baseId: "LOSTSCRIPT01", version: 5 };
    const opened = blankWith("One long action line");
    holdSavesUntilWritten("LOSTSCRIPT01", opened);
    // The same line split over two pages.
    const relaid = structuredClone(opened);
    const second = structuredClone(relaid.root.children[0]);
    relaid.root.children[0].children[0].children[0].text = "One long ";
    second.children[0].children[0].text = "action line";
    relaid.root.children.push(second);
    await saveScript(JSON.stringify(relaid), settings);
    expect(settings.version).toBe(5);
  });

  it("once written in, is saved even when the writing goes back to the blank", async () => {
    await signedInUser({ currentId: "LOSTSCRIPT01" });
    const settings = { ...newScriptSettings(), baseId: "LOSTSCRIPT01", version: 5 };
    holdSavesUntilWritten("LOSTSCRIPT01", blankWith("FADE IN:"));
    await saveScript(JSON.stringify(blankWith("FADE IN: x")), settings);
    await saveScript(JSON.stringify(blankWith("FADE IN:")), settings);
    expect(settings.version).toBe(7);
    expect(await readScriptFile("LOSTSCRIPT01")).toEqual(blankWith("FADE IN:"));
  });
});
