// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startTestService, type TestService } from "../../../tests/service/test-service";
import { createFolder, listFolders } from "../../library/folders";
import { createDraft, createScreenplay, listScripts } from "../../library/scripts";
import type { ScriptSettings } from "../../records/script-settings";
import type { UserRecord } from "../../records/user-record";
import { isScriptSettings, loadSession } from "../../storage/session";
import { writeScriptFile } from "../../storage/script-file";
import { SettingsStore, storeGet, storeSet } from "../../storage/stores";
import { settle, signedInUser } from "../../storage/test-support";
import { readUserRecord, writeUserRecord } from "../../storage/user-record";
import { SettingsContext, type OpenScriptSettings, type RecordUpdate } from "../settings-context";
import { ProfileView } from "./ProfileView";

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.close());

beforeEach(() => {
  vi.stubEnv("TSL_SERVICE_URL", service.url);
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

// What the application root keeps: the records, the connection, and the view.
const shared: { s: OpenScriptSettings; gs: UserRecord } = { s: {}, gs: {} as UserRecord };

function Root({ s: s0, gs: gs0 }: { s: OpenScriptSettings; gs: UserRecord }) {
  const [s, setS] = useState(s0);
  const [gs, setGS] = useState(gs0);
  const [connectionStatus, setConnectionStatus] = useState(false);
  shared.s = s;
  shared.gs = gs;
  const updateS: RecordUpdate<OpenScriptSettings> = (next) => setS((c) => (typeof next === "function" ? next(c) : next));
  const updateGS: RecordUpdate<UserRecord> = (next) => setGS((c) => (typeof next === "function" ? next(c) : next));
  return (
    <SettingsContext.Provider value={{ s, updateS, gs, updateGS, connectionStatus, setConnectionStatus }}>
      <ProfileView />
    </SettingsContext.Provider>
  );
}

/** The library as the root shows it for the stored user. */
async function openLibrary() {
  const [gs, s] = await loadSession();
  const view = render(<Root s={s} gs={gs} />);
  await act(settle);
  return view.container;
}

const texts = (root: Element, selector: string) => [...root.querySelectorAll(selector)].map((e) => e.textContent);
const titleCard = (root: Element, title: string) =>
  [...root.querySelectorAll(".title-card")].find((c) => c.querySelector(".title")!.textContent === title)!;
const folderCard = (root: Element, name: string) =>
  [...root.querySelectorAll(".folder-card")].find((c) => c.querySelector(".title")!.textContent!.trim() === name)!;
const miniCard = (root: Element, title: string) =>
  [...root.querySelectorAll(".mini-title-card")].find((c) => c.textContent!.startsWith(title))!;
const actionButton = (root: Element, label: string) =>
  [...root.querySelectorAll(".btnContainer")].find((b) => b.textContent === label);
const settingsOf = (id: string) => storeGet<ScriptSettings>(SettingsStore, `settings.${id}`);

async function click(element: Element) {
  fireEvent.click(element);
  await act(settle);
}

async function confirmPopup(root: Element) {
  fireEvent.click(root.querySelectorAll("#popup button")[0]);
  await act(settle);
}

/** A screenplay with a title, page count and folder, stored as its first draft. */
async function screenplay(title: string, fields: Partial<ScriptSettings> = {}): Promise<string> {
  const [id] = await createScreenplay(fields.folderId ?? "");
  const settings = (await settingsOf(id))!;
  settings.titlePage.title = title;
  Object.assign(settings, fields);
  await storeSet(SettingsStore, `settings.${id}`, settings);
  await writeScriptFile(id, { root: { children: [], type: "root" } });
  return id;
}

function dataTransfer() {
  const data = new Map<string, string>();
  return { setData: (k: string, v: string) => data.set(k, v), getData: (k: string) => data.get(k) ?? "", dropEffect: "", effectAllowed: "" };
}

async function drag(card: Element, target: Element) {
  const transfer = dataTransfer();
  fireEvent.dragStart(card, { dataTransfer: transfer });
  fireEvent.dragEnter(target, { dataTransfer: transfer });
  fireEvent.dragOver(target, { dataTransfer: transfer });
  fireEvent.drop(target, { dataTransfer: transfer });
  await act(settle);
}

describe("opening the library", () => {
  it("shows the first-start hint once the listing is back, not before", async () => {
    await signedInUser();
    const [gs, s] = await loadSession();
    const { container } = render(<Root s={s} gs={gs} />);
    expect(container.querySelector("#getStarted")).toBeNull();
    await act(settle);
    expect(container.querySelector("#getStarted")!.textContent).toBe("Create a screenplay to get started");
    expect(container.querySelector("#screenplayInfo h1")).toBeNull();
  });

  it("opens inside the folder of the current script, selected, leaving the stored current script as it was", async () => {
    await signedInUser();
    const [folderId] = await createFolder("abcdefghijklmnopqrstuvwxyz1234");
    await screenplay("Outside");
    await screenplay("Alpha", { folderId });
    const current = await screenplay("Beta", { folderId });
    await writeUserRecord({ ...(await readUserRecord())!, currentId: current });

    const root = await openLibrary();
    expect(texts(root, ".mini-title-card .title")).toEqual(["New Screenplay", "Exit abcdefghijklmnopqrstuvwx..."]);
    expect(texts(root, ".title-card .title")).toEqual(["Alpha", "Beta"]);
    expect(root.querySelector(".title-card.active .title")!.textContent).toBe("Beta");
    expect(root.querySelector("#folderRoute")!.textContent).toBe("abcdefghijklmnopqrstuvwxyz1234/");
    expect(root.querySelector("#screenplayInfo h1")!.textContent).toBe("Beta");
    expect(shared.gs.currentId).toBe(current);
    expect((await readUserRecord())!.currentId).toBe(current);
  });

  it("selects the first screenplay by title at the top level when none is current", async () => {
    await signedInUser();
    await screenplay("zulu");
    const alpha = await screenplay("Alpha", { pageCount: 1 });
    const root = await openLibrary();
    expect(texts(root, ".title-card .title")).toEqual(["Alpha", "zulu"]);
    expect(shared.gs.currentId).toBe(alpha);
    // One draft, one page: the card and the information line give the same figure.
    expect(texts(titleCard(root, "Alpha"), "p")).toEqual(["Alpha", "1 page", "1 version"]);
    expect(root.querySelector("#pageLine")!.textContent).toMatch(/^1 page \| Last saved \d+\/\d+\/\d\d \d+:\d\d [AP]M$/);
    expect(root.querySelector("#getStarted")).toBeNull();
  });
});

describe("folders", () => {
  it("selects the first screenplay by title when entering a folder, and clears the selection in an empty one", async () => {
    await signedInUser();
    const [full] = await createFolder("Full");
    await createFolder("Empty");
    await screenplay("Top");
    await screenplay("Zed", { folderId: full });
    const inside = await screenplay("Abe", { folderId: full });
    const root = await openLibrary();
    expect(texts(root, ".folder-card .revision")).toEqual(["0 screenplays", "2 screenplays"]);

    await click(folderCard(root, "Full"));
    expect(shared.gs.currentId).toBe(inside);
    expect(root.querySelector("#screenplayInfo h1")!.textContent).toBe("Abe");
    expect(root.querySelector(".folder-card")).toBeNull();

    await click(miniCard(root, "Exit"));
    await click(folderCard(root, "Empty"));
    expect(isScriptSettings(shared.s)).toBe(false);
    expect(shared.gs.currentId).toBe("");
    expect(root.querySelector("#screenplayInfo h1")).toBeNull();
    expect(root.querySelector(".title-card")).toBeNull();
    // The stored record names no script.
    const stored = (await readUserRecord())!.currentId;
    expect(stored).not.toBe(inside);
    expect(await settingsOf(stored)).toBeNull();
  });

  it("files every draft of a dragged screenplay in a folder, and moves it back out through Exit", async () => {
    await signedInUser();
    const [folderId] = await createFolder("Drafts");
    const first = await screenplay("Mover");
    await createDraft(first);
    const other = await screenplay("Stayer");
    const root = await openLibrary();

    await drag(titleCard(root, "Mover"), folderCard(root, "Drafts"));
    const filed = (await listScripts()).filter((d) => d.title === "Mover");
    expect(filed.map((d) => d.folderId)).toEqual([folderId, folderId]);
    expect(texts(root, ".title-card .title")).toEqual(["Stayer"]);
    expect(shared.gs.currentId).toBe(other);
    expect(texts(root, ".folder-card .revision")).toEqual(["1 screenplay"]);

    await click(folderCard(root, "Drafts"));
    expect(texts(root, ".title-card .title")).toEqual(["Mover"]);
    expect(texts(root, ".title-card .revision")).toEqual(["2 versions"]);
    await drag(titleCard(root, "Mover"), miniCard(root, "Exit"));
    expect((await listScripts()).every((d) => d.folderId === "")).toBe(true);
    // Nothing is left in the folder: nothing is shown.
    expect(root.querySelector(".title-card")).toBeNull();
    expect(isScriptSettings(shared.s)).toBe(false);
    expect(miniCard(root, "Exit").classList.contains("draggedOver")).toBe(false);
  });

  it("highlights a drop target while a drag is over it, children included", async () => {
    await signedInUser();
    await createFolder("Target");
    const root = await openLibrary();
    const card = folderCard(root, "Target");
    const child = card.querySelector(".title")!;
    fireEvent.dragEnter(card);
    fireEvent.dragEnter(child);
    fireEvent.dragLeave(card);
    expect(card.classList.contains("draggedOver")).toBe(true);
    fireEvent.dragLeave(child);
    expect(card.classList.contains("draggedOver")).toBe(false);
  });

  it("stores the first 60 characters of a new folder name", async () => {
    await signedInUser();
    await createFolder("Old");
    const root = await openLibrary();
    await click(folderCard(root, "Old").querySelector(".editFolder")!);
    const input = root.querySelector(".folder-card input") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "x".repeat(70) } });
    fireEvent.keyDown(input, { key: "Enter" });
    await act(settle);
    expect((await listFolders())[0].name).toBe("x".repeat(60));
    expect(root.querySelector(".folder-card input")).toBeNull();
    expect(folderCard(root, "x".repeat(60))).toBeDefined();
  });
});

describe("drafts", () => {
  /** A screenplay with drafts 1 to 3; draft 1 is selected. */
  async function threeDrafts() {
    await signedInUser();
    const one = await screenplay("Family");
    const [two] = await createDraft(one);
    const [three] = await createDraft(two);
    await writeUserRecord({ ...(await readUserRecord())!, currentId: one });
    const root = await openLibrary();
    return { root, one, two, three };
  }

  it("branches draft 4 from draft 1 of 3, locking draft 3", async () => {
    const { root, one, three } = await threeDrafts();
    expect(texts(root, ".revisionList li span")).toEqual(["Draft 3 ", "Draft 2 ", "Draft 1 "]);
    await click(actionButton(root, "New Draft")!);
    expect(root.querySelector("#popup h4")!.textContent).toBe("Create a new draft from Draft 1?");
    await confirmPopup(root);
    expect(root.querySelector("#popup")).toBeNull();
    const four = shared.gs.currentId;
    expect(await settingsOf(four)).toMatchObject({ revision: 4, locked: false });
    expect(await settingsOf(three)).toMatchObject({ locked: true });
    expect(await settingsOf(one)).toMatchObject({ locked: true }); // locked when draft 2 was branched
    expect((await readUserRecord())!.currentId).toBe(four);
    expect(texts(root, ".revisionList li span")[0]).toBe("Draft 4 ");
  });

  it("offers View and no Edit Displayed Info for a locked draft, Edit for the latest", async () => {
    const { root } = await threeDrafts();
    expect(texts(root, ".revisionList button.editBtn, .revisionList button.viewBtn")).toEqual(["Edit", "View", "View"]);
    expect(root.querySelectorAll(".revisionList li")[2].classList.contains("active")).toBe(true);
    expect(actionButton(root, "Edit Displayed Info")).toBeUndefined();
    await click(root.querySelectorAll(".revisionList li")[0]);
    expect(actionButton(root, "Edit Displayed Info")).toBeDefined();
  });

  it("offers Delete Draft for two drafts or more, and selects the highest remaining draft after deleting", async () => {
    const { root, one, two, three } = await threeDrafts();
    await click(root.querySelectorAll(".revisionList li")[0]); // draft 3
    await click(actionButton(root, "Delete Draft")!);
    expect(root.querySelector("#popup h4")!.textContent).toBe("Delete draft 3 of Family?");
    await confirmPopup(root);
    expect(await settingsOf(three)).toBeNull();
    expect(shared.gs.currentId).toBe(two);
    expect((await readUserRecord())!.currentId).toBe(two);

    await click(actionButton(root, "Delete Draft")!);
    await confirmPopup(root);
    expect(shared.gs.currentId).toBe(one);
    expect(actionButton(root, "Delete Draft")).toBeUndefined();
    expect(actionButton(root, "Delete Screenplay")).toBeDefined();
  });

  it("edits the displayed information and stores it", async () => {
    await signedInUser();
    const id = await screenplay("Before");
    const root = await openLibrary();
    await click(actionButton(root, "Edit Displayed Info")!);
    fireEvent.change(root.querySelector("#editTitle")!, { target: { value: "After" } });
    fireEvent.click(root.querySelector(".dropdown-button")!);
    fireEvent.click([...root.querySelectorAll(".dropdown-item")].find((i) => i.textContent === "Written by")!);
    fireEvent.change(root.querySelector("#editLogline")!, { target: { value: "A turn." } });
    await click(actionButton(root, "Save Edits")!);
    expect(await settingsOf(id)).toMatchObject({ titlePage: { title: "After", byText: "Written by" }, logline: "A turn." });
    expect(root.querySelector("#screenplayInfo h1")!.textContent).toBe("After");
    // The card follows once the listing that the save asks for is back.
    await waitFor(() => expect(texts(root, ".title-card .title")).toEqual(["After"]));
  });

  it("opens a draft in the editor by storing it as the current script with the editor view", async () => {
    const { root, two } = await threeDrafts();
    await click(root.querySelectorAll(".revisionList .viewBtn")[0]);
    expect(shared.gs).toMatchObject({ currentId: two, appView: "editor" });
    expect(await readUserRecord()).toMatchObject({ currentId: two, appView: "editor" });
    expect((shared.s as ScriptSettings).revision).toBe(2);
  });
});

describe("synchronisation", () => {
  it("shows what the synchronisation did, one message at a time, and replaces the lists", async () => {
    const account = service.addUser({ email: "sync@example.com" });
    account.folders.set("REMOTEFOLDER", { name: "From Afar", last_modified: "2026-01-01T10:00:00.000Z" });
    await signedInUser({ cloudSave: true, token: service.tokenFor(account) });
    await screenplay("Local One");
    const root = await openLibrary();
    await act(async () => {
      for (let i = 0; i < 20 && !root.querySelector("#cloudStatus.good svg.tabler-icon-cloud-check"); i++) await settle();
    });
    expect(root.querySelector("#cloudMessage")!.textContent).toBe('Downloaded folder "From Afar"');
    expect(texts(root, ".folder-card .title").map((t) => t!.trim())).toEqual(["From Afar"]);
    expect([...account.screenplays.values()].map((r) => (r.settings.titlePage as { title: string }).title)).toEqual(["Local One"]);
  });
});
