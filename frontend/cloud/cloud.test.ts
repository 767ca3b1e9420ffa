import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startTestService, type ServiceUser, type TestService } from "../../tests/service/test-service";
import { listScripts, noteUpload, saveScript } from "../library/scripts";
import { newScriptSettings, type ScriptSettings } from "../records/script-settings";
import { MissingScriptError, readScriptFile, writeScriptFile } from "../storage/script-file";
import { CharactersStore, SettingsStore, storeGet, storeSet } from "../storage/stores";
import { DEVICE_ID, signedInUser } from "../storage/test-support";
import { readUserRecord, writeUserRecord } from "../storage/user-record";
import { getConnectionState, onConnectionStateChange, setConnectionState } from "./connection";
import {
  deleteRemoteItem,
  downloadScreenplayData,
  fetchFolders,
  fetchScreenplayDate,
  fetchScreenplayDates,
  notifyVersion,
  pingService,
  uploadFolder,
  uploadScreenplay,
  uploadScreenplaySettings,
  uploadUserSettings,
} from "./endpoints";
import {
  compareScreenplay,
  noteTime,
  onKeptBoth,
  refreshBeforeOpening,
  restoreMissingScript,
  syncAll,
  syncFolders,
  syncScreenplay,
  syncScreenplays,
  type KeptBoth,
} from "./sync";

let service: TestService;
let account: ServiceUser;

beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.close());

beforeEach(() => {
  vi.stubEnv("TSL_SERVICE_URL", service.url);
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  service.switches.clear();
  service.requests.length = 0;
  account = service.addUser({ email: `w${service.users.size}@example.com` });
});
afterEach(() => {
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
  onConnectionStateChange(null);
});

const online = (fields: Record<string, unknown> = {}) =>
  signedInUser({ cloudSave: true, token: service.tokenFor(account), ...fields });
const paths = () => service.requests.map((r) => r.path);

const T1 = "2026-01-01T10:00:00.000Z";
const T2 = "2026-01-02T10:00:00.000Z";

/** A local screenplay; unless told otherwise, unchanged since its last cloud save. */
async function localScreenplay(id: string, version: number, lastModified: string, withFile = true, lastCloudSave = lastModified): Promise<void> {
  const settings = { ...newScriptSettings(), baseId: id, version, lastModified, lastCloudSave };
  settings.titlePage.title = `Local ${id}`;
  await storeSet(SettingsStore, `settings.${id}`, settings);
  if (withFile) await writeScriptFile(id, { root: { local: id } });
}

function remoteScreenplay(id: string, version: number, last_modified: string): void {
  const settings = { ...newScriptSettings(), baseId: id, version: 99, lastModified: "whatever" };
  settings.titlePage.title = `Remote ${id}`;
  account.screenplays.set(id, {
    settings,
    screenplay: { root: { remote: id } },
    characters: [{ name: "JANE", keys: [], bio: "", id: "JANE00001" }],
    blacklist: ["BOB"],
    version,
    last_modified,
  });
}

function collect(): [string[], (message: string) => void] {
  const messages: string[] = [];
  return [messages, (message: string) => messages.push(message)];
}

describe("request rules", () => {
  it("answers Offline mode without a token, sending nothing and leaving the flag", async () => {
    await signedInUser({ cloudSave: true, token: "" });
    setConnectionState(true);
    const answers = await Promise.all([
      uploadScreenplay("S1", { root: {} } as never, newScriptSettings()),
      uploadUserSettings(),
      fetchScreenplayDates(),
      fetchScreenplayDate("S1"),
      downloadScreenplayData("S1"),
      fetchFolders(),
      deleteRemoteItem("folder", "F1"),
      notifyVersion("0.0.3"),
      pingService(),
    ]);
    for (const answer of answers) expect(answer).toEqual({ message: "Offline mode" });
    expect(service.requests).toEqual([]);
    expect(getConnectionState()).toBe(true);
  });

  it("with cloud saving off sends only the user settings and the version", async () => {
    await online({ cloudSave: false });
    await storeSet(SettingsStore, "folder.F1", { name: "F", lastModified: T1 });
    await storeSet(SettingsStore, "settings.S1", newScriptSettings());
    expect(await pingService()).toEqual({ message: "Cloud save disabled" });
    expect(await uploadFolder("F1")).toEqual({ message: "Cloud save disabled" });
    expect(await uploadScreenplaySettings("S1")).toEqual({ message: "Cloud save disabled" });
    expect(await fetchScreenplayDates()).toEqual({ message: "Cloud save disabled" });
    expect(await notifyVersion("0.0.3")).toEqual({ message: "Success!" });
    expect(await uploadUserSettings()).toEqual({ message: "Success!" });
    expect(paths()).toEqual(["notify_version", "save_user_settings"]);
    expect(account.notifiedVersion).toBe("0.0.3");
    expect(account.settings).toMatchObject({ email: "ada@example.com", cloudSave: false, currentId: "" });
    expect(Object.keys(account.settings!).slice(-2)).toEqual(["currentId", "token"]);
  });

  it("answers missing local records without a request", async () => {
    await online();
    expect(await uploadFolder("NOFOLDER")).toEqual({ message: "Folder does not exist" });
    expect(await uploadScreenplaySettings("NOSCRIPT")).toEqual({ message: "Screenplay does not exist" });
    expect(service.requests).toEqual([]);
  });

  it("turns failures into values, sets the flag false and never takes a token from them", async () => {
    const { user } = await online();
    const flags: boolean[] = [];
    onConnectionStateChange((state) => flags.push(state));

    service.switches.set("ping", { refuse: { status: 403, message: "Account suspended", token: "evil" } });
    expect(await pingService()).toEqual({ message: "Account suspended" });
    service.switches.set("ping", { refuse: { status: 500 } });
    expect((await pingService()).message).toEqual(expect.any(String));
    service.switches.set("ping", { raw: { status: 200, body: "<html>proxy</html>" } });
    expect((await pingService()).message).toEqual(expect.any(String));
    service.switches.set("ping", { drop: true });
    expect((await pingService()).message).toEqual(expect.any(String));
    expect(flags).toEqual([false, false, false, false]);
    expect((await readUserRecord())!.token).toBe(user.token);

    service.switches.clear();
    expect(await pingService()).toEqual({ message: "Success!" });
    expect(flags.at(-1)).toBe(true);
    onConnectionStateChange(null);
    setConnectionState(false);
    expect(flags).toHaveLength(5);
  });

  it("renews the token from any successful answer and keeps the other stored fields", async () => {
    const { user } = await online({ currentId: "S1", name: "Before" });
    await writeUserRecord({ ...user, name: "Changed meanwhile" });
    const renewed = service.tokenFor(account, 7200);
    service.switches.set("*", { token: renewed });
    expect(await pingService()).toMatchObject({ message: "Success!", token: renewed });
    expect(await readUserRecord()).toEqual({ ...user, name: "Changed meanwhile", token: renewed });
    service.switches.clear();
    expect(await pingService()).toEqual({ message: "Success!" });
    expect(service.requests.at(-1)!.headers.authorization).toBe(`Bearer ${renewed}`);
  });

  it("sends a save as gzip JSON that the service can read", async () => {
    await online({ currentId: "SCRIPT000001" });
    await storeSet(CharactersStore, "characters.SCRIPT000001", [{ name: "ZOË", keys: ["k"], bio: "", id: "Z00000001" }]);
    const saved = (await saveScript(JSON.stringify({ root: { text: "Übermensch 🎬" } }), newScriptSettings()))!;
    expect(saved.lastCloudSave).toBe(saved.lastModified);
    const request = service.requests.find((r) => r.path === "save_screenplay")!;
    expect(request.gzipped).toBe(true);
    expect(request.headers["content-type"]).toBe("application/json");
    expect(Object.keys(request.body as object)).toEqual(["id", "settings", "screenplay", "characters", "blacklist"]);
    expect(account.screenplays.get("SCRIPT000001")).toMatchObject({
      screenplay: { root: { text: "Übermensch 🎬" } },
      characters: [{ name: "ZOË" }],
      blacklist: [],
      version: 2,
      last_modified: saved.lastModified,
    });
  });
});

describe("screenplay pass", () => {
  it("decides by version, then time, honours tombstones and settles in one pass", async () => {
    await online();
    remoteScreenplay("NEWERVER", 5, T1); // older time, higher version: download
    await localScreenplay("NEWERVER", 4, T2);
    remoteScreenplay("LATERTIME", 3, T2); // same version, later: download
    await localScreenplay("LATERTIME", 3, T1);
    remoteScreenplay("SAME", 2, T1); // identical: nothing
    await localScreenplay("SAME", 2, T1);
    remoteScreenplay("LOCALVER", 1, T2); // local version higher: upload
    await localScreenplay("LOCALVER", 2, T1, true, T2); // saved here since its last cloud save
    remoteScreenplay("BADDATE", 1, "not a date"); // cannot be ordered: the same
    await localScreenplay("BADDATE", 1, T1);
    remoteScreenplay("GONE", 9, T2); // deleted here: delete remotely
    await storeSet(SettingsStore, "deleted", ["screenplay.GONE"]);
    remoteScreenplay("ONLYREMOTE", 0, T2); // version 0 keeps the downloaded settings' version
    await localScreenplay("ONLYLOCAL", 1, T1); // missing remotely: upload

    const [messages, notify] = collect();
    expect(await syncScreenplays(notify)).toBe(true);

    expect(service.requests.filter((r) => r.path === "download_screenplay").map((r) => (r.body as { screenplay_id: string }).screenplay_id).sort())
      .toEqual(["LATERTIME", "NEWERVER", "ONLYREMOTE"]);
    expect(service.requests.filter((r) => r.path === "save_screenplay").map((r) => (r.body as { id: string }).id).sort())
      .toEqual(["LOCALVER", "ONLYLOCAL"]);
    expect(service.requests.filter((r) => r.path === "delete_item").map((r) => r.body)).toEqual([{ type: "screenplay", id: "GONE" }]);
    expect(account.screenplays.has("GONE")).toBe(false);
    expect(await storeGet(SettingsStore, "settings.GONE")).toBeNull();

    const newer = (await storeGet<ScriptSettings>(SettingsStore, "settings.NEWERVER"))!;
    expect(newer).toMatchObject({ version: 5, lastModified: T1, titlePage: { title: "Remote NEWERVER" } });
    expect(await readScriptFile("NEWERVER")).toEqual({ root: { remote: "NEWERVER" } });
    expect(await storeGet(CharactersStore, "characters.NEWERVER")).toEqual([{ name: "JANE", keys: [], bio: "", id: "JANE00001" }]);
    expect(await storeGet(CharactersStore, "blacklist.NEWERVER")).toEqual(["BOB"]);
    expect((await storeGet<ScriptSettings>(SettingsStore, "settings.ONLYREMOTE"))!.version).toBe(99);

    expect(messages).toEqual(
      expect.arrayContaining([
        'Downloaded screenplay "Remote NEWERVER"',
        'Downloaded screenplay "Remote LATERTIME"',
        'Uploaded screenplay "Local LOCALVER"',
        'Uploaded screenplay "Local ONLYLOCAL"',
      ]),
    );

    // A second pass finds everything equal. (ONLYREMOTE came down with the
    // settings' own version 99 against the list's 0; let the service agree.)
    account.screenplays.get("ONLYREMOTE")!.version = 99;
    service.requests.length = 0;
    expect(await syncScreenplays(notify)).toBe(true);
    expect(paths()).toEqual(["get_screenplay_dates"]);
  });

  it("leaves a never-saved screenplay for its first save, keeping the pass and the connection good", async () => {
    await online();
    await localScreenplay("NEVERSAVED", 1, T1, false, "");
    await localScreenplay("HASFILE", 1, T1);
    const [messages, notify] = collect();
    expect(await syncAll(notify, notify)).toBe(true);
    expect(getConnectionState()).toBe(true);
    expect(account.screenplays.has("HASFILE")).toBe(true);
    expect(account.screenplays.has("NEVERSAVED")).toBe(false);
    expect(messages).toEqual(['Uploaded screenplay "Local HASFILE"']);
  });

  it("reports an upload step with a saved draft whose file is gone, while the other uploads go out", async () => {
    await online();
    await localScreenplay("FILEGONE", 2, T1, false);
    await localScreenplay("HASFILE", 1, T1);
    const [messages, notify] = collect();
    expect(await syncAll(notify, notify)).toBe(false);
    expect(account.screenplays.has("HASFILE")).toBe(true);
    expect(messages).toEqual(['Uploaded screenplay "Local HASFILE"']);
    expect(console.error).toHaveBeenCalledWith(expect.stringMatching(/^Error uploading screenplays to database: /));
  });

  it("skips a malformed settings entry, from a save without a script, and sends the rest", async () => {
    await online({ currentId: "SCRIPT000001" });
    expect(await saveScript(JSON.stringify({ root: {} }), {})).toBeNull();
    expect(await storeGet(SettingsStore, "settings.SCRIPT000001")).toBeNull();
    // Such entries may already be stored by older builds.
    await storeSet(SettingsStore, "settings.EMPTY", {});
    await localScreenplay("GOOD", 1, T1);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const [messages, notify] = collect();
    expect(await syncScreenplays(notify)).toBe(true);
    expect(account.screenplays.has("GOOD")).toBe(true);
    expect(messages).toEqual(['Uploaded screenplay "Local GOOD"']);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("settings.EMPTY"));
  });

  it("reports each upload whatever the service answers", async () => {
    await online();
    await localScreenplay("REFUSED", 1, T1);
    service.switches.set("save_screenplay", { refuse: { status: 507, message: "Quota exceeded" } });
    const [messages, notify] = collect();
    expect(await syncScreenplays(notify)).toBe(true);
    expect(account.screenplays.has("REFUSED")).toBe(false);
    expect(messages).toEqual(['Uploaded screenplay "Local REFUSED"']);
  });

  it("stops at a remote list without data and skips screenplays after a failed folder pass", async () => {
    await online();
    await localScreenplay("S1", 1, T1);
    service.switches.set("get_screenplay_dates", { refuse: { status: 503, message: "Maintenance" } });
    expect(await syncScreenplays()).toBe(false);
    expect(paths()).toEqual(["get_screenplay_dates"]);

    service.requests.length = 0;
    service.switches.set("get_folders", { drop: true });
    expect(await syncAll()).toBe(false);
    expect(paths()).toEqual(["get_folders"]);
  });

  it("refreshes one screenplay only when the remote copy is newer", async () => {
    await online();
    expect(await syncScreenplay("UNKNOWN")).toBe(false);
    await localScreenplay("S1", 2, T1);
    remoteScreenplay("S1", 2, T1);
    expect(await syncScreenplay("S1")).toBe(true);
    expect(paths()).not.toContain("download_screenplay");
    remoteScreenplay("S1", 3, T1);
    expect(await syncScreenplay("S1")).toBe(true);
    expect(await readScriptFile("S1")).toEqual({ root: { remote: "S1" } });
    expect((await storeGet<ScriptSettings>(SettingsStore, "settings.S1"))!.version).toBe(3);
  });
});

describe("folder pass", () => {
  it("compares folders by time only", async () => {
    await online();
    account.folders.set("NEWER", { name: "Remote newer", last_modified: T2 });
    await storeSet(SettingsStore, "folder.NEWER", { name: "Local", lastModified: T1 });
    account.folders.set("OLDER", { name: "Remote older", last_modified: T1 });
    await storeSet(SettingsStore, "folder.OLDER", { name: "Local older", lastModified: T2 });
    account.folders.set("SAME", { name: "Same", last_modified: T1 });
    await storeSet(SettingsStore, "folder.SAME", { name: "Same", lastModified: T1 });
    account.folders.set("GONE", { name: "Gone", last_modified: T2 });
    await storeSet(SettingsStore, "deleted", ["folder.GONE"]);

    const lists: unknown[] = [];
    const messages: string[] = [];
    expect(await syncFolders((message, list) => (messages.push(message), lists.push(list)))).toBe(true);
    expect(await storeGet(SettingsStore, "folder.NEWER")).toEqual({ name: "Remote newer", lastModified: T2 });
    expect(account.folders.get("OLDER")).toEqual({ name: "Local older", last_modified: T2 });
    expect(account.folders.has("GONE")).toBe(false);
    expect(messages.sort()).toEqual(['Downloaded folder "Remote newer"', 'Uploaded folder "Local older"']);
    expect(lists).toContainEqual(expect.arrayContaining([{ id: "NEWER", name: "Remote newer" }]));

    service.requests.length = 0;
    expect(await syncFolders()).toBe(true);
    expect(paths()).toEqual(["get_folders"]);
  });

  it("ignores a version on a remote folder", async () => {
    await online();
    await storeSet(SettingsStore, "folder.OLDER", { name: "Local", lastModified: T2 });
    await storeSet(SettingsStore, "folder.NEWER", { name: "Local", lastModified: T1, version: 9 });
    const data = [
      { folder_id: "OLDER", name: "Remote", last_modified: T1, version: 5 },
      { folder_id: "NEWER", name: "Remote", last_modified: T2, version: 1 },
    ];
    service.switches.set("get_folders", { raw: { status: 200, body: JSON.stringify({ data }) } });
    expect(await syncFolders()).toBe(true);
    expect(account.folders.get("OLDER")).toEqual({ name: "Local", last_modified: T2 });
    expect(await storeGet(SettingsStore, "folder.OLDER")).toEqual({ name: "Local", lastModified: T2 });
    expect(await storeGet(SettingsStore, "folder.NEWER")).toEqual({ name: "Remote", lastModified: T2 });
  });
});

describe("copies from the service", () => {
  const textRun = (text: string) => ({ detail: 0, format: 0, mode: "normal", style: "", text, type: "text", version: 1 });
  const documentWith = (type: string, text: string) => ({
    root: {
      type: "root", version: 1, direction: null, format: "", indent: 0,
      children: [{
        type: "page", version: 1, direction: null, format: "", indent: 0,
        number: 1, lines: 2, splitTop: false, splitBottom: false, contdCharacter: "",
        children: [{ type, version: 1, direction: null, format: "", indent: 0, element: "action", lines: 2, notes: [], styles: {}, children: [textRun(text)] }],
      }],
    },
  });
  const LOCAL_DOCUMENT = documentWith("screenplay_element", "The writer's own words.");
  const GOOD_DOCUMENT = documentWith("screenplay_element", "Written on another desk.");

  function remoteSettings(id: string): Record<string, unknown> & ScriptSettings {
    const settings = { ...newScriptSettings(), baseId: id, version: 7 };
    settings.titlePage = { ...settings.titlePage, title: `Remote ${id}` };
    return settings as Record<string, unknown> & ScriptSettings;
  }

  // Each copy claims to be newer than the local one.
  type Copy = { settings: unknown; screenplay: unknown; characters?: unknown; blacklist?: unknown };
  const copies: [string, "replaced" | "kept", (id: string) => Copy][] = [
    ["a good copy", "replaced", (id) => ({ settings: remoteSettings(id), screenplay: GOOD_DOCUMENT })],
    ["a document that is a plain string", "kept", (id) => ({ settings: remoteSettings(id), screenplay: "gone" })],
    ["no document at all", "kept", (id) => ({ settings: remoteSettings(id), screenplay: null })],
    ["a document with a node the editor does not know", "kept", (id) => ({ settings: remoteSettings(id), screenplay: documentWith("table", "x") })],
    ["settings that are a text", "kept", () => ({ settings: "garbage", screenplay: GOOD_DOCUMENT })],
    ["settings without a title page", "kept", (id) => ({ settings: { ...remoteSettings(id), titlePage: undefined }, screenplay: GOOD_DOCUMENT })],
    ["settings with a text for the revision", "kept", (id) => ({ settings: { ...remoteSettings(id), revision: "2" }, screenplay: GOOD_DOCUMENT })],
    ["settings whose page record is a list", "kept", (id) => ({ settings: { ...remoteSettings(id), pages: [] }, screenplay: GOOD_DOCUMENT })],
    ["settings without the library's fields", "kept", (id) => ({ settings: { titlePage: { title: `Remote ${id}` } }, screenplay: GOOD_DOCUMENT })],
    ["a character list that is a text", "kept", (id) => ({ settings: remoteSettings(id), screenplay: GOOD_DOCUMENT, characters: "JANE" })],
  ];

  async function localCopy(id: string): Promise<ScriptSettings> {
    const settings = { ...newScriptSettings(), baseId: id, version: 2, lastModified: T1, lastCloudSave: T1 };
    settings.titlePage = { ...settings.titlePage, title: `Local ${id}` };
    await storeSet(SettingsStore, `settings.${id}`, settings);
    await writeScriptFile(id, LOCAL_DOCUMENT);
    await storeSet(CharactersStore, `characters.${id}`, [{ name: "ADA", keys: [], bio: "", id: "ADA000001" }]);
    return settings;
  }

  function offer(id: string, copy: Copy): void {
    account.screenplays.set(id, {
      settings: copy.settings as Record<string, unknown>,
      screenplay: copy.screenplay,
      characters: (copy.characters ?? []) as unknown[],
      blacklist: (copy.blacklist ?? []) as string[],
      version: 9,
      last_modified: T2,
    });
  }

  async function expectOutcome(id: string, local: ScriptSettings, outcome: "replaced" | "kept"): Promise<void> {
    const settings = await storeGet<ScriptSettings>(SettingsStore, `settings.${id}`);
    if (outcome === "kept") {
      expect(settings).toEqual(local);
      expect(await readScriptFile(id)).toEqual(LOCAL_DOCUMENT);
      expect(await storeGet(CharactersStore, `characters.${id}`)).toEqual([{ name: "ADA", keys: [], bio: "", id: "ADA000001" }]);
    } else {
      expect(settings).toMatchObject({ version: 9, lastModified: T2, titlePage: { title: `Remote ${id}` } });
      expect(await readScriptFile(id)).toEqual(GOOD_DOCUMENT);
      expect(await storeGet(CharactersStore, `characters.${id}`)).toEqual([]);
    }
  }

  it.each(copies)("in a synchronisation, %s leaves the local copy %s and the pass goes on", async (_name, outcome, make) => {
    await online();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const local = await localCopy("SCRIPT000001");
    offer("SCRIPT000001", make("SCRIPT000001"));
    // A good copy after it still arrives.
    offer("SCRIPT000002", { settings: remoteSettings("SCRIPT000002"), screenplay: GOOD_DOCUMENT });
    const [messages, notify] = collect();
    expect(await syncScreenplays(notify)).toBe(true);
    await expectOutcome("SCRIPT000001", local, outcome);
    expect(await readScriptFile("SCRIPT000002")).toEqual(GOOD_DOCUMENT);
    expect(messages).toContain('Downloaded screenplay "Remote SCRIPT000002"');
    expect(messages.includes('Downloaded screenplay "Remote SCRIPT000001"')).toBe(outcome === "replaced");
    if (outcome === "kept") expect(warn).toHaveBeenCalledWith(expect.stringMatching(/^Kept the local copy of screenplay SCRIPT000001: /));
  });

  it.each(copies)("in the refresh before an opening, %s leaves the local copy %s", async (_name, outcome, make) => {
    await online();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const local = await localCopy("SCRIPT000001");
    offer("SCRIPT000001", make("SCRIPT000001"));
    await syncScreenplay("SCRIPT000001");
    await expectOutcome("SCRIPT000001", local, outcome);
  });

  it.each([
    ["in time, replaces the local copy", 0, 5000, "replaced"],
    ["too late, replaces nothing under the writer", 600, 200, "kept"],
  ] as const)("a refresh before an opening that finishes %s", async (_name, delayMs, waitMs, outcome) => {
    await online();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const local = await localCopy("SCRIPT000001");
    offer("SCRIPT000001", { settings: remoteSettings("SCRIPT000001"), screenplay: GOOD_DOCUMENT });
    service.switches.set("download_screenplay", { delayMs });
    const started = Date.now();
    await refreshBeforeOpening("SCRIPT000001", waitMs);
    expect(Date.now() - started).toBeLessThan(delayMs ? 550 : waitMs);
    // The late answer arrives after the opening and is dropped.
    await vi.waitFor(() => expect(paths()).toContain("download_screenplay"));
    await new Promise((resolve) => setTimeout(resolve, delayMs + 200));
    await expectOutcome("SCRIPT000001", local, outcome);
    if (outcome === "kept") expect(warn).toHaveBeenCalledWith(expect.stringContaining("it was opened before the service's copy arrived"));
  });

  it("opens at once when the service never answers", async () => {
    await online();
    const local = await localCopy("SCRIPT000001");
    service.switches.set("get_screenplay_date", { hang: true });
    const started = Date.now();
    await refreshBeforeOpening("SCRIPT000001", 200);
    expect(Date.now() - started).toBeLessThan(2000);
    await expectOutcome("SCRIPT000001", local, "kept");
  });

  it.each(["../../evil", "sub/dir", "..", "back\\slash"])("stores nothing for the remote id %j, screenplay or folder", async (id) => {
    await online();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    offer(id, { settings: remoteSettings("EVIL"), screenplay: GOOD_DOCUMENT });
    account.folders.set(id, { name: "Evil", last_modified: T2 });
    account.folders.set("FOLDER000001", { name: "Fine", last_modified: T2 });
    expect(await syncAll()).toBe(true);
    expect(await storeGet(SettingsStore, `settings.${id}`)).toBeNull();
    expect(await storeGet(SettingsStore, `folder.${id}`)).toBeNull();
    expect(await storeGet(SettingsStore, "folder.FOLDER000001")).toEqual({ name: "Fine", lastModified: T2 });
    expect(paths()).not.toContain("download_screenplay");
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("not a safe name"));
  });

  it("stores no remote folder without a name", async () => {
    await online();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await storeSet(SettingsStore, "folder.FOLDER000001", { name: "Mine", lastModified: T1 });
    const data = [{ folder_id: "FOLDER000001", name: { evil: true }, last_modified: T2 }];
    service.switches.set("get_folders", { raw: { status: 200, body: JSON.stringify({ data }) } });
    expect(await syncFolders()).toBe(true);
    expect(await storeGet(SettingsStore, "folder.FOLDER000001")).toEqual({ name: "Mine", lastModified: T1 });
  });
});

describe("both sides changed", () => {
  const YESTERDAY = "2026-12-17T09:00:00.000Z";
  const THIS_MORNING = "2026-12-18T08:15:00.000Z";
  const AN_HOUR_AGO = "2026-12-18T10:00:00.000Z";

  it.each([
    // name, local version, local time, last cloud save, remote version, remote time, order
    ["neither changed", 6, YESTERDAY, YESTERDAY, 6, YESTERDAY, "same"],
    ["only this device saved", 7, THIS_MORNING, YESTERDAY, 6, YESTERDAY, "local"],
    ["only the service's copy changed", 6, YESTERDAY, YESTERDAY, 10, AN_HOUR_AGO, "remote"],
    ["both changed, the service ahead", 6, THIS_MORNING, YESTERDAY, 10, AN_HOUR_AGO, "both"],
    ["both changed, this device ahead", 12, AN_HOUR_AGO, YESTERDAY, 7, THIS_MORNING, "both"],
    ["never saved to the cloud, another copy there", 1, THIS_MORNING, "", 3, AN_HOUR_AGO, "both"],
    ["never saved to the cloud, the service holds this very save", 3, THIS_MORNING, "", 3, THIS_MORNING, "same"],
    ["saved here, the service's time unreadable", 7, THIS_MORNING, YESTERDAY, 6, "not a date", "local"],
  ] as const)("%s: %s", (_name, version, lastModified, lastCloudSave, remoteVersion, remoteTime, order) => {
    expect(compareScreenplay({ version: remoteVersion, last_modified: remoteTime }, { version, lastModified, lastCloudSave })).toBe(order);
  });

  async function offlineEdits(id: string, baseId = id): Promise<ScriptSettings> {
    const settings = { ...newScriptSettings(), baseId, version: 6, revision: 2, lastModified: THIS_MORNING, lastCloudSave: YESTERDAY, folderId: "" };
    settings.titlePage.title = "Orbit";
    await storeSet(SettingsStore, `settings.${id}`, settings);
    await writeScriptFile(id, { root: { device: "A" } });
    await storeSet(CharactersStore, `characters.${id}`, [{ name: "ADA", keys: [], bio: "", id: "ADA000001" }]);
    return settings;
  }

  function savedElsewhere(id: string, baseId = id): void {
    const settings = { ...newScriptSettings(), baseId, version: 10, revision: 2, lastModified: AN_HOUR_AGO, folderId: "FOLDER000001" };
    settings.titlePage.title = "Orbit";
    account.screenplays.set(id, { settings, screenplay: { root: { device: "B" } }, characters: [], blacklist: [], version: 10, last_modified: AN_HOUR_AGO });
  }

  it("keeps this device's text as a new draft beside the service's, tells once, and keeps both in step", async () => {
    await online();
    await offlineEdits("ORBIT0000001");
    savedElsewhere("ORBIT0000001");
    const told: KeptBoth[] = [];
    onKeptBoth((kept) => told.push(kept));
    const [messages, notify] = collect();
    expect(await syncScreenplays(notify)).toBe(true);
    onKeptBoth(null);

    // The draft holds the service's text, as every other device has it.
    expect(await readScriptFile("ORBIT0000001")).toEqual({ root: { device: "B" } });
    const draft = (await storeGet<ScriptSettings>(SettingsStore, "settings.ORBIT0000001"))!;
    expect(draft).toMatchObject({ version: 10, lastModified: AN_HOUR_AGO, lastCloudSave: AN_HOUR_AGO, revision: 2 });

    // This device's text is a new draft of the same screenplay, noted as such.
    const scripts = await listScripts();
    const kept = scripts.find((script) => script.id !== "ORBIT0000001")!;
    expect(kept).toMatchObject({ baseId: "ORBIT0000001", revision: 3, locked: false, folderId: "FOLDER000001", draftNote: `this device, ${noteTime(THIS_MORNING)}` });
    expect(await readScriptFile(kept.id)).toEqual({ root: { device: "A" } });
    expect(await storeGet(CharactersStore, `characters.${kept.id}`)).toEqual([{ name: "ADA", keys: [], bio: "", id: "ADA000001" }]);
    expect(told).toEqual([{ title: "Orbit", revision: 2, keptRevision: 3, keptNote: `this device, ${noteTime(THIS_MORNING)}` }]);
    expect(messages).toContain('Downloaded screenplay "Orbit"');

    // Both reach the service, and the next pass finds them in step.
    expect(account.screenplays.get(kept.id)?.screenplay).toEqual({ root: { device: "A" } });
    expect(account.screenplays.get("ORBIT0000001")?.screenplay).toEqual({ root: { device: "B" } });
    service.requests.length = 0;
    expect(await syncScreenplays()).toBe(true);
    expect(paths()).toEqual(["get_screenplay_dates"]);
  });

  it("tells a screen that opens later of what was kept while none listened", async () => {
    await online();
    await offlineEdits("ORBIT0000001");
    savedElsewhere("ORBIT0000001");
    expect(await syncScreenplays()).toBe(true);
    const told: KeptBoth[] = [];
    onKeptBoth((kept) => told.push(kept));
    onKeptBoth(null);
    onKeptBoth((kept) => told.push(kept));
    onKeptBoth(null);
    expect(told).toHaveLength(1);
  });

  it.each([
    ["both changed", YESTERDAY],
    ["only the service's copy changed", THIS_MORNING],
  ])("refuses a copy of another screenplay under the id when %s", async (_name, lastCloudSave) => {
    await online();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const local = { ...(await offlineEdits("ORBIT0000001")), lastCloudSave };
    await storeSet(SettingsStore, "settings.ORBIT0000001", local);
    savedElsewhere("ORBIT0000001", "ANOTHERPLAY1");
    expect(await syncScreenplays()).toBe(true);
    expect(await storeGet(SettingsStore, "settings.ORBIT0000001")).toEqual(local);
    expect(await readScriptFile("ORBIT0000001")).toEqual({ root: { device: "A" } });
    expect((await listScripts()).map((script) => script.id)).toEqual(["ORBIT0000001"]);
    expect(account.screenplays.get("ORBIT0000001")?.screenplay).toEqual({ root: { device: "B" } });
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("belongs to another screenplay"));
  });

  it("leaves a copy saved on another device since for the next pass, instead of uploading over it", async () => {
    await online({ currentId: "ORBIT0000001" });
    const local = await offlineEdits("ORBIT0000001");
    savedElsewhere("ORBIT0000001");
    const saved = (await saveScript(JSON.stringify({ root: { device: "A", more: true } }), local))!;
    expect(saved).toMatchObject({ version: 7, lastCloudSave: YESTERDAY });
    // The copy itself says whose it is.
    expect(paths()).toEqual(["get_screenplay_date", "download_screenplay"]);
    expect(account.screenplays.get("ORBIT0000001")?.screenplay).toEqual({ root: { device: "B" } });
  });

  it.each([
    ["whose settings name this device", DEVICE_ID, false],
    ["whose send this device noted", "", true],
  ])("takes this device's own earlier save on the service, %s, for no other device's text", async (_name, deviceId, noted) => {
    await online({ currentId: "ORBIT0000001" });
    const local = await offlineEdits("ORBIT0000001");
    // Version 5 went up from here this morning; its answer never came back.
    savedElsewhere("ORBIT0000001");
    const copy = account.screenplays.get("ORBIT0000001")!;
    Object.assign(copy, { version: 5, last_modified: THIS_MORNING });
    Object.assign(copy.settings, { version: 5, lastModified: THIS_MORNING, lastModifiedDeviceId: deviceId });
    if (noted) await noteUpload("ORBIT0000001", THIS_MORNING);
    const told: KeptBoth[] = [];
    onKeptBoth((kept) => told.push(kept));
    expect(await syncScreenplays()).toBe(true);
    onKeptBoth(null);
    expect(told).toEqual([]);
    expect((await listScripts()).map((script) => script.id)).toEqual(["ORBIT0000001"]);
    expect(account.screenplays.get("ORBIT0000001")).toMatchObject({ version: 6, screenplay: { root: { device: "A" } } });

    // And a save goes up over such a copy too.
    Object.assign(copy.settings, { version: 5 });
    account.screenplays.set("ORBIT0000001", { ...copy, version: 5, last_modified: THIS_MORNING });
    const stored = (await storeGet<ScriptSettings>(SettingsStore, "settings.ORBIT0000001"))!;
    const saved = (await saveScript(JSON.stringify({ root: { device: "A", more: true } }), { ...stored, lastCloudSave: YESTERDAY }))!;
    expect(saved.lastCloudSave).toBe(saved.lastModified);
    expect(account.screenplays.get("ORBIT0000001")?.screenplay).toEqual({ root: { device: "A", more: true } });
    expect(local.version).toBe(6);
  });

  it("fetches the service's copy of a draft whose file has gone; without one, nothing", async () => {
    await online();
    savedElsewhere("ORBIT0000001");
    await storeSet(SettingsStore, "settings.ORBIT0000001", { ...newScriptSettings(), baseId: "ORBIT0000001", version: 10, lastModified: AN_HOUR_AGO, lastCloudSave: AN_HOUR_AGO });
    await expect(readScriptFile("ORBIT0000001")).rejects.toBeInstanceOf(MissingScriptError);
    expect(await restoreMissingScript("ORBIT0000001")).toBe(true);
    expect(await readScriptFile("ORBIT0000001")).toEqual({ root: { device: "B" } });

    expect(await restoreMissingScript("NOTONSERVICE")).toBe(false);
    expect(paths().filter((path) => path === "save_screenplay")).toEqual([]);
  });
});
