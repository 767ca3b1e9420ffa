import { describe, expect, it } from "vitest";
import type { ScriptSettings } from "../records/script-settings";
import { initUserStores, listStoredUsers, selectUser } from "../storage/device-users";
import { writeScriptFile } from "../storage/script-file";
import { AppStore, SettingsStore, resetStoreHandles, storeGet, storeSave, storeSet } from "../storage/stores";
import { signedInUser, USER_ID } from "../storage/test-support";
import { readUserRecord } from "../storage/user-record";
import { createDraft, createScreenplay, listScripts } from "./scripts";
import { RECOVERED_TITLE, libraryRebuiltText, onLibraryRebuilt, readableEntries } from "./rebuild";

const page = { type: "page", children: [], version: 1 };
const doc = (pages: number) => ({ root: { type: "root", children: Array.from({ length: pages }, () => page), version: 1 } });

const INDEX = `${USER_ID}/.settings.tslnx`;

/** A library of two screenplays (one with two drafts) and a script file whose record was never stored. */
async function library() {
  const setup = await signedInUser();
  const [a] = await createScreenplay();
  const settings = (await storeGet<ScriptSettings>(SettingsStore, `settings.${a}`))!;
  settings.titlePage.title = "Harbour Night";
  await storeSet(SettingsStore, `settings.${a}`, settings);
  await writeScriptFile(a, doc(2));
  const [a2] = await createDraft(a);
  await writeScriptFile(a2, doc(3));
  const [b] = await createScreenplay();
  await writeScriptFile(b, doc(1));
  await storeSet(AppStore, "storedUsers", [USER_ID]);
  await storeSave(SettingsStore);
  await storeSave(AppStore);
  return { ...setup, a, a2, b };
}

/** Starts the application again on what the disk holds. */
async function restart(bridge: Awaited<ReturnType<typeof signedInUser>>["bridge"]): Promise<string[]> {
  bridge.restart();
  resetStoreHandles();
  const notices: string[] = [];
  onLibraryRebuilt((text) => notices.push(text));
  await selectUser();
  onLibraryRebuilt(null);
  return notices;
}

describe("a damaged library index", () => {
  const damages: [string, (text: string) => string][] = [
    ["cut short", (text) => text.slice(0, Math.floor(text.length * 0.6))],
    ["garbled", (text) => text.slice(0, 40) + "\u0000\u00ff#garbage#" + text.slice(60)],
    ["emptied", () => ""],
  ];

  it.each(damages)("%s: every script file is listed again, the damaged file is kept and the writer told", async (_, damage) => {
    const { bridge, a, a2, b } = await library();
    const original = new TextDecoder().decode(bridge.readBytes(INDEX)!);
    const damaged = damage(original);
    bridge.writeBytes(INDEX, new TextEncoder().encode(damaged));

    const notices = await restart(bridge);

    const scripts = await listScripts();
    expect(scripts.map((s) => s.id).sort()).toEqual([a, a2, b].sort());
    // A script listed by its file alone is a screenplay of its own.
    for (const script of scripts) if (script.title === RECOVERED_TITLE) expect(script.baseId).toBe(script.id);
    const kept = bridge.fileNames(USER_ID).filter((name) => name.startsWith(".settings.tslnx.unreadable-"));
    expect(kept).toHaveLength(1);
    expect(new TextDecoder().decode(bridge.readBytes(`${USER_ID}/${kept[0]}`)!)).toBe(damaged);
    expect(notices).toHaveLength(1);
    expect(notices[0]).toContain(kept[0]);
    // The writer can open their scripts: the index has a user record again.
    expect(await readUserRecord()).toMatchObject({ id: expect.any(String) });
  });

  it("keeps what a cut-short index still holds: titles, drafts of one screenplay, the writer's record", async () => {
    const { bridge, a, a2, b } = await library();
    const original = new TextDecoder().decode(bridge.readBytes(INDEX)!);
    // Cut just before the last entry: every other line is whole.
    const lines = original.split("\n");
    bridge.writeBytes(INDEX, new TextEncoder().encode(lines.slice(0, -2).join("\n")));
    const lastKey = readableEntries(lines.slice(-2, -1).join("\n"))[0]?.[0];

    await restart(bridge);

    const byId = new Map((await listScripts()).map((s) => [s.id, s]));
    for (const id of [a, a2, b]) {
      const script = byId.get(id)!;
      if (lastKey === `settings.${id}`) expect(script.title).toBe(RECOVERED_TITLE);
      else if (id !== b) {
        expect(script.title).toBe("Harbour Night");
        expect(script.baseId).toBe(a);
      }
    }
    if (lastKey !== "global") expect(await readUserRecord()).toMatchObject({ email: "ada@example.com", name: "Ada Writer" });
  });

  it("an intact index, or a new writer's empty one, is left as it is", async () => {
    const { bridge, a, a2, b } = await library();
    expect(await restart(bridge)).toEqual([]);
    expect((await listScripts()).map((s) => s.id).sort()).toEqual([a, a2, b].sort());

    const fresh = await signedInUser();
    await storeSet(AppStore, "storedUsers", []);
    await storeSave(AppStore);
    resetStoreHandles();
    const notices: string[] = [];
    onLibraryRebuilt((text) => notices.push(text));
    await initUserStores("new-writer");
    onLibraryRebuilt(null);
    expect(notices).toEqual([]);
    expect(fresh.bridge.fileNames("new-writer").some((name) => name.includes("unreadable"))).toBe(false);
  });

  it("the notice counts the scripts that lost their details", () => {
    expect(libraryRebuiltText({ restored: 3, recovered: 0, keptAs: "k" })).not.toContain(RECOVERED_TITLE);
    expect(libraryRebuiltText({ restored: 0, recovered: 1, keptAs: "" })).toContain(`1 script without its details was listed again as "${RECOVERED_TITLE}"`);
    expect(libraryRebuiltText({ restored: 0, recovered: 4, keptAs: "" })).toContain("4 scripts without their details were");
  });
});

describe("a damaged device store", () => {
  it.each([
    ["cut short", (text: string) => text.slice(0, text.length - 10)],
    ["garbled", () => "\u0001\u0002 not a store"],
    ["emptied", () => ""],
  ])("%s: the writers of this device are found again by their folders", async (_, damage) => {
    const { bridge } = await signedInUser();
    await storeSet(AppStore, "storedUsers", [USER_ID]);
    await storeSave(SettingsStore);
    await storeSave(AppStore);
    const text = new TextDecoder().decode(bridge.readBytes(".app.tslnx")!);
    bridge.writeBytes(".app.tslnx", new TextEncoder().encode(damage(text)));
    bridge.writeBytes("not-a-writer/notes.txt", new TextEncoder().encode("x"));

    bridge.restart();
    resetStoreHandles();

    expect(await listStoredUsers()).toEqual([{ id: USER_ID, email: "ada@example.com", name: "Ada Writer" }]);
    expect(await storeGet(AppStore, "storedUsers")).toEqual([USER_ID]);
    expect(bridge.fileNames("").filter((name) => name.startsWith(".app.tslnx.unreadable-"))).toHaveLength(1);
    // Signing in offline as that writer makes no second sample screenplay.
    await selectUser(USER_ID);
    expect(await listScripts()).toEqual([]);
  });
});
