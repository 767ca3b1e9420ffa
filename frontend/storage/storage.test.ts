import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_SCRIPT_SETTINGS, newScriptSettings } from "../records/script-settings";
import { newUserRecord } from "../records/user-record";
import {
  eraseUserData,
  initUserStores,
  listStoredUsers,
  loadAppTheme,
  logOut,
  saveLoginTheme,
  selectUser,
} from "./device-users";
import { MissingScriptError, readScriptFile, readScriptFileAhead, writeScriptFile } from "./script-file";
import { scrambledUtf8, scrambleKey, scrambleText, unscrambledText } from "./scramble";
import { loadScriptSettings, loadSession, saveScriptSettings } from "./session";
import {
  AppStore,
  CharactersStore,
  SettingsStore,
  StoreHandle,
  storeGet,
  storeKeys,
  storeSave,
  storeSet,
} from "./stores";
import { freshDevice, signedInUser, USER_ID } from "./test-support";
import { decryptUserRecord, readUserRecord, writeUserRecord } from "./user-record";
import { randomId, stripParentheticals, todayString } from "./util";

afterEach(() => {
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

const raw = (bridge: { storeEntries(path: string): Map<string, unknown> | undefined }, path: string, key: string) => {
  const value = bridge.storeEntries(path)?.get(scrambleText(key));
  return typeof value === "string" ? JSON.parse(scrambleText(value)) : value;
};

describe("scrambled store entries", () => {
  it("scrambles reversibly, unit by unit, including astral characters", () => {
    for (const text of ["", "plain ASCII", "Ünïcödé — “quotes”", "🎬 clapper 𝒜 and a lone \ud83c surrogate", "\u0000\u007f\uffff"]) {
      const scrambled = scrambleText(text);
      expect(scrambled).toHaveLength(text.length);
      expect(scrambleText(scrambled)).toBe(text);
      if (text) expect(scrambled).not.toBe(text);
    }
    // Surrogate halves stay halves of the same kind, so the text stays valid UTF-16.
    const astral = scrambleText("🎬");
    expect(astral.charCodeAt(0)).toBeGreaterThanOrEqual(0xd800);
    expect(astral.charCodeAt(0)).toBeLessThan(0xdc00);
    expect(astral.charCodeAt(1)).toBeGreaterThanOrEqual(0xdc00);
    expect(astral.charCodeAt(1)).toBeLessThan(0xe000);
  });

  it("remembers keys both ways: a listed key and a key written agree with the text codec", () => {
    // A key met first scrambled (from a listing) and one met first plain (written) must each come back as they were.
    const keys = ["settings.S00000000001", "folder.F1", "global", "🎭 user"];
    for (const key of keys) {
      const listed = scrambleText(key);
      expect(scrambleKey(listed)).toBe(key);
      expect(scrambleKey(key)).toBe(listed);
    }
    // Past the table's size it starts again and still answers right.
    for (let i = 0; i < 60_000; i++) scrambleKey(`settings.${i}`);
    for (const key of keys) expect(scrambleKey(scrambleKey(key))).toBe(key);
    expect(scrambleKey("settings.59999")).toBe(scrambleText("settings.59999"));
  });

  it("writes the scrambled text's UTF-8 in one pass, byte for byte as the encoder would", () => {
    const texts: string[] = ["", "plain ASCII", "Ünïcödé — “quotes”", "🎬 clapper 𝒜 and a lone \ud83c surrogate", "\udc00 low first", "end \ud83c", "\u0000\u007f\u0080\u07ff\u0800\uffff"];
    // Every length of encoding at every byte alignment: all BMP characters and a spread of astral ones.
    let everything = "";
    for (let unit = 0; unit < 0x10000; unit++) if (unit < 0xd800 || unit > 0xdfff) everything += String.fromCharCode(unit);
    for (let point = 0x10000; point <= 0x10ffff; point += 0x3f1) everything += String.fromCodePoint(point);
    texts.push(everything, `a${everything}`, `ab${everything}`, `abc${everything}`);
    for (const text of texts) {
      const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString("hex");
      expect(hex(scrambledUtf8(text))).toBe(hex(new TextEncoder().encode(scrambleText(text))));
    }
  });

  it("reads scrambled bytes as the decoded text scrambled, malformed UTF-8 and byte order marks included", () => {
    const asRead = (bytes: Uint8Array) => scrambleText(new TextDecoder().decode(bytes));
    const utf8 = (text: string) => new TextEncoder().encode(text);
    const cases: [string, Uint8Array][] = [
      ["empty", new Uint8Array()],
      ["every length of encoding", utf8("aé€🎬 and ASCII after")],
      ["a byte order mark, then another", Uint8Array.of(0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x41)],
      ["a lone continuation byte", Uint8Array.of(0x41, 0x80, 0x42)],
      ["a sequence cut short", Uint8Array.of(0x41, 0xe2, 0x82)],
      ["an overlong slash", Uint8Array.of(0xc0, 0xaf)],
      ["an encoded surrogate", Uint8Array.of(0xed, 0xa0, 0x80)],
      ["beyond U+10FFFF", Uint8Array.of(0xf4, 0x90, 0x80, 0x80)],
    ];
    for (const [name, bytes] of cases) {
      const before = Uint8Array.from(bytes);
      expect(unscrambledText(bytes), name).toBe(asRead(bytes));
      expect(bytes, `${name}: the bytes read stay as they were`).toEqual(before);
    }
    // Random bytes, mostly ASCII with some of every lead and continuation byte.
    let seed = 7;
    const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 16;
    for (let round = 0; round < 200; round++) {
      const bytes = Uint8Array.from({ length: next() % 64 }, () => (next() % 3 === 0 ? next() & 0xff : next() & 0x7f));
      expect(unscrambledText(bytes), Buffer.from(bytes).toString("hex")).toBe(asRead(bytes));
    }
    // A stored script the way it is written: through the one-pass encoder.
    const script = JSON.stringify({ root: { text: "INT. CAFÉ — NIGHT 🎬", pages: "x".repeat(5000) } });
    expect(JSON.parse(unscrambledText(scrambledUtf8(script)))).toEqual(JSON.parse(script));
  });

  it("stores scrambled keys and values and reads them back; absent and null read as null", async () => {
    const bridge = await freshDevice();
    await storeSet(AppStore, "storedUsers", ["a", "🎭"]);
    await storeSet(AppStore, "user", null);
    const entries = bridge.storeEntries(".app.tslnx")!;
    expect([...entries.keys()].sort()).toEqual([scrambleText("storedUsers"), scrambleText("user")].sort());
    expect(entries.get(scrambleText("storedUsers"))).toBe(scrambleText('["a","🎭"]'));
    expect(await storeGet(AppStore, "storedUsers")).toEqual(["a", "🎭"]);
    expect(await storeGet(AppStore, "user")).toBeNull();
    expect(await storeGet(AppStore, "missing")).toBeNull();
    expect(await storeGet(null, "user")).toBeNull();
    expect(await storeKeys(AppStore)).toEqual(expect.arrayContaining(["storedUsers", "user"]));
  });

  it("refuses to read a value written under another scramble character", async () => {
    await freshDevice();
    await storeSet(AppStore, "themeColor", "brown");
    const host = await AppStore.open();
    const underShipped = await host.get(scrambleText("themeColor"));
    vi.stubEnv("TSL_SCRAMBLE_CHAR", "Q");
    expect(await storeGet(AppStore, "themeColor")).toBeNull(); // the key no longer matches
    await host.set(scrambleText("themeColor"), underShipped);
    await expect(storeGet(AppStore, "themeColor")).rejects.toThrow();
  });
});

describe("encrypted user record", () => {
  it("writes fresh cipher text each time that decrypts to the same record, token never in the clear", async () => {
    const { bridge, user } = await signedInUser({ token: "secret.jwt.token", currentId: "SCRIPT000001" });
    const first = raw(bridge, `${USER_ID}/.settings.tslnx`, "global");
    await writeUserRecord(user);
    const second = raw(bridge, `${USER_ID}/.settings.tslnx`, "global");
    expect(Object.keys(second)).toEqual(["currentId", "tsln"]);
    expect(second.currentId).toBe("SCRIPT000001");
    expect(second.tsln).not.toBe(first.tsln);
    expect(second.tsln).toMatch(/^[A-Za-z0-9+/]+=*$/);
    const { currentId: _omit, ...withoutId } = user;
    expect(await decryptUserRecord(first.tsln)).toEqual(withoutId);
    expect(await decryptUserRecord(second.tsln)).toEqual(withoutId);
    expect(JSON.stringify(bridge.storeEntries(`${USER_ID}/.settings.tslnx`))).not.toContain("secret");
    expect(scrambleText(JSON.stringify([...bridge.storeEntries(`${USER_ID}/.settings.tslnx`)!.values()]))).not.toContain(
      "secret",
    );
    expect(await readUserRecord()).toEqual(user);
  });

  it("reads an older plain record as it stands and encrypts it at the next write", async () => {
    await signedInUser();
    const plain = { ...newUserRecord(), id: USER_ID, email: "old@example.com", name: "Old", token: "t", currentId: "X" };
    await storeSet(SettingsStore, "global", plain);
    await storeSave(SettingsStore);
    await storeSet(AppStore, "storedUsers", [USER_ID]);
    expect(await readUserRecord()).toEqual(plain);
    expect(await listStoredUsers()).toEqual([]);

    await writeUserRecord((await readUserRecord())!);
    const entry = await storeGet<Record<string, unknown>>(SettingsStore, "global");
    expect(Object.keys(entry!)).toEqual(["currentId", "tsln"]);
    expect(await readUserRecord()).toEqual(plain);
    expect(await listStoredUsers()).toEqual([{ id: USER_ID, email: "old@example.com", name: "Old" }]);
  });

  it("keeps the stored token when asked to, and fails loudly under another key", async () => {
    const { user } = await signedInUser({ token: "renewed" });
    await writeUserRecord({ ...user, name: "Renamed", token: "stale" }, false);
    expect(await readUserRecord()).toMatchObject({ name: "Renamed", token: "renewed" });

    await storeSet(AppStore, "storedUsers", [USER_ID]);
    vi.stubEnv("TSL_RECORD_KEY", "another-16-chars");
    await expect(readUserRecord()).rejects.toThrow();
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await listStoredUsers()).toEqual([]);
    expect(log).toHaveBeenCalledWith(expect.stringContaining("Error fetching users"));
  });
});

describe("script files", () => {
  it("round-trips a document as scrambled UTF-8 and raises for a missing file", async () => {
    const { bridge } = await signedInUser();
    const doc = { root: { children: [], type: "root", text: "Zoë 🎬" } };
    expect(await writeScriptFile("S1", doc)).toBe(true);
    const bytes = bridge.readBytes(`${USER_ID}/scripts/S1.tslnx`)!;
    expect(new TextDecoder().decode(bytes)).toBe(scrambleText(JSON.stringify(doc)));
    expect(await readScriptFile("S1")).toEqual(doc);
    // The host's own text, under a type that tells a missing file from a failed read.
    await expect(readScriptFile("NOPE")).rejects.toThrow(MissingScriptError);
    await expect(readScriptFile("NOPE")).rejects.toThrow(/^failed to open file at path: .*NOPE\.tslnx with error: No such file or directory \(os error 2\)$/);
  });

  it("takes a read made ahead once, never after a write, and reads again when it failed", async () => {
    const { bridge } = await signedInUser();
    const reads = () => bridge.calls.filter((c) => c.cmd === "plugin:fs|read_file").length;
    const put = (doc: unknown) => bridge.writeBytes(`${USER_ID}/scripts/S1.tslnx`, scrambledUtf8(JSON.stringify(doc)));
    put({ n: 1 });
    readScriptFileAhead("S1");
    await vi.waitFor(() => expect(reads()).toBe(1));
    // The file changes behind the read ahead's back: the read ahead is what was asked for.
    put({ n: 2 });
    expect(await readScriptFile("S1")).toEqual({ n: 1 });
    expect(reads()).toBe(1);
    expect(await readScriptFile("S1")).toEqual({ n: 2 });
    // A save after the read ahead drops it; so does a read of another script.
    readScriptFileAhead("S1");
    await writeScriptFile("S1", { n: 3 });
    expect(await readScriptFile("S1")).toEqual({ n: 3 });
    readScriptFileAhead("S2");
    expect(await readScriptFile("S1")).toEqual({ n: 3 });
    // A failed read ahead is read again, and that read's error is the one met.
    let failing = true;
    bridge.failOn("plugin:fs|read_file", "failed to open file", () => failing);
    const before = reads();
    readScriptFileAhead("S1");
    await vi.waitFor(() => expect(reads()).toBe(before + 1));
    failing = false;
    expect(await readScriptFile("S1")).toEqual({ n: 3 });
    expect(reads()).toBe(before + 2);
  });

  it("logs a failed write instead of raising", async () => {
    const { bridge } = await signedInUser();
    bridge.failOn("plugin:fs|write_file", "failed to write bytes to file at path: x with error: No space left on device (os error 28)");
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await writeScriptFile("S1", { root: {} })).toBe(false);
    expect(log).toHaveBeenCalledWith(expect.stringMatching(/^Error: failed to write bytes/));
  });
});

describe("device users", () => {
  it("selectUser without an id and no stored user opens nothing", async () => {
    const bridge = await freshDevice();
    expect(await selectUser(null)).toBe(false);
    await storeSet(AppStore, "user", null);
    expect(await selectUser()).toBe(false);
    expect(SettingsStore).toBeNull();
    expect(bridge.calls.some((c) => c.cmd === "plugin:fs|mkdir")).toBe(false);
  });

  it("initialises a new user once: device id, folders, store files and one sample", async () => {
    const bridge = await freshDevice();
    expect(await selectUser("u-7")).toBe(true);
    expect(await storeGet(AppStore, "user")).toBe("u-7");
    const deviceId = await storeGet<string>(AppStore, "deviceId");
    expect(deviceId).toMatch(/^[A-Za-z0-9]{9}$/);
    expect(bridge.exists("u-7/.settings.tslnx")).toBe(true);
    expect(bridge.exists("u-7/.characters.tslnx")).toBe(true);
    expect(await storeGet(AppStore, "storedUsers")).toEqual(["u-7"]);

    const settingsKeys = (await storeKeys(SettingsStore)).filter((k) => k.startsWith("settings."));
    expect(settingsKeys).toHaveLength(1);
    const id = settingsKeys[0].slice("settings.".length);
    const sample = (await storeGet<typeof DEFAULT_SCRIPT_SETTINGS>(SettingsStore, settingsKeys[0]))!;
    expect(sample).toMatchObject({
      baseId: id,
      revision: 1,
      version: 1,
      locked: false,
      folderId: "",
      pageCount: 2.8,
      titlePage: { title: "Getting Started", author: "Tessolane Screenwriting", includeEmail: true, email: "support@tessolane.app" },
    });
    expect(sample.logline).toMatch(/astronauts/i);
    const doc = await readScriptFile(id);
    expect(doc.root.children.map((p) => p.lines)).toEqual([53, 51, 45]);

    // The sample is written before the user is listed.
    const sampleWrite = bridge.calls.findIndex((c) => c.cmd === "plugin:fs|write_file");
    const listed = bridge.calls.findIndex(
      (c) => c.cmd === "plugin:store|set" && (c.args as { key: string }).key === scrambleText("storedUsers"),
    );
    expect(sampleWrite).toBeGreaterThan(-1);
    expect(listed).toBeGreaterThan(sampleWrite);

    await initUserStores("u-7");
    expect((await storeKeys(SettingsStore)).filter((k) => k.startsWith("settings."))).toHaveLength(1);
    expect(await storeGet(AppStore, "deviceId")).toBe(deviceId);
    expect(await storeGet(AppStore, "storedUsers")).toEqual(["u-7"]);
  });

  it("logs a failed initialisation and keeps what was done", async () => {
    const bridge = await freshDevice();
    bridge.failOn("plugin:fs|mkdir", "failed to create directory at path: p with error: Permission denied (os error 13)");
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await initUserStores("u-8");
    expect(log).toHaveBeenCalledWith(expect.stringMatching(/^Could not initialize stores failed to create/));
    expect(await storeGet(AppStore, "deviceId")).not.toBeNull();
    expect(await storeGet(AppStore, "storedUsers")).toBeNull();
  });

  it("logOut empties the token but keeps the user listed", async () => {
    const { user } = await signedInUser({ token: "jwt" });
    await storeSet(AppStore, "storedUsers", [USER_ID]);
    expect(await logOut()).toBe(true);
    expect(SettingsStore).toBeNull();
    expect(CharactersStore).toBeNull();
    expect(await storeGet(AppStore, "user")).toBeNull();
    expect(await listStoredUsers()).toEqual([{ id: USER_ID, email: user.email, name: user.name }]);
    const entry = await storeGet<{ tsln: string }>(new StoreHandle(`${USER_ID}/.settings.tslnx`), "global");
    expect(await decryptUserRecord(entry!.tsln)).toMatchObject({ token: "", email: user.email });
  });

  it("eraseUserData removes the user, their stores and folder; the app's user entry stays", async () => {
    const { bridge } = await signedInUser();
    await storeSet(AppStore, "storedUsers", ["other", USER_ID]);
    await storeSet(CharactersStore, "characters.S1", []);
    await writeScriptFile("S1", { root: {} });

    await eraseUserData("");
    expect(await storeGet(AppStore, "storedUsers")).toEqual(["other", USER_ID]);

    await eraseUserData(USER_ID);
    expect(await storeGet(AppStore, "storedUsers")).toEqual(["other"]);
    expect(await storeGet(AppStore, "user")).toBe(USER_ID);
    expect(SettingsStore).toBeNull();
    expect(bridge.exists(USER_ID)).toBe(false);
    expect(bridge.storeEntries(`${USER_ID}/.settings.tslnx`)!.size).toBe(0);
    expect(bridge.storeEntries(`${USER_ID}/.characters.tslnx`)!.size).toBe(0);

    // A user who is not listed is still wiped.
    await storeSet(new StoreHandle("ghost/.settings.tslnx"), "x", 1);
    await eraseUserData("ghost");
    expect(bridge.storeEntries("ghost/.settings.tslnx")!.size).toBe(0);
    expect(await storeGet(AppStore, "storedUsers")).toEqual(["other"]);
  });

  it("keeps the sign-in theme, and reports none without a colour", async () => {
    await freshDevice();
    await storeSet(AppStore, "backgroundImage", "dots");
    await storeSet(AppStore, "darkMode", true);
    expect(await loadAppTheme()).toEqual([null, null, null]);
    await saveLoginTheme("blue", true, "darkDots");
    expect(await loadAppTheme()).toEqual(["blue", "darkDots", true]);
  });
});

describe("session records", () => {
  it("loadScriptSettings gives {} for an unknown id and a new baseId for an empty one", async () => {
    const { bridge } = await signedInUser();
    const before = bridge.calls.length;
    expect(await loadScriptSettings("UNKNOWN")).toEqual({});
    expect(bridge.calls.slice(before).some((c) => c.cmd === "plugin:store|set")).toBe(false);

    const stored = { ...newScriptSettings(), baseId: "", titlePage: { title: "Old" } };
    await storeSet(SettingsStore, "settings.SCRIPT000001", stored);
    const loaded = await loadScriptSettings("SCRIPT000001");
    expect(loaded.baseId).toMatch(/^[A-Za-z0-9]{12}$/);
    expect(loaded.baseId).not.toBe("SCRIPT000001");
    expect(loaded.titlePage).toEqual({ ...DEFAULT_SCRIPT_SETTINGS.titlePage, title: "Old" });
    expect((await storeGet<{ baseId: string }>(SettingsStore, "settings.SCRIPT000001"))!.baseId).toBe(loaded.baseId);
  });

  it("loadSession gives defaults without stores and the conformed records with them", async () => {
    await freshDevice();
    const [user, settings] = await loadSession();
    expect(user).toEqual(newUserRecord());
    expect(settings).toEqual(newScriptSettings());

    await signedInUser({ currentId: "S1" });
    await storeSet(SettingsStore, "global", { currentId: "S1", name: "Plain", extra: 1 });
    await storeSet(SettingsStore, "settings.S1", { ...newScriptSettings(), baseId: "B", stray: true });
    const [user2, settings2] = await loadSession();
    expect(user2).toEqual({ ...newUserRecord(), name: "Plain", currentId: "S1" });
    expect(settings2).toEqual({ ...newScriptSettings(), baseId: "B" });
  });

  it("saveScriptSettings stores under the current script, or names one", async () => {
    const { user } = await signedInUser({ token: "kept" });
    const settings = newScriptSettings();

    // No record and no current script: nothing stored.
    expect(await saveScriptSettings(settings)).toBe(settings);
    expect((await storeKeys(SettingsStore)).filter((k) => k.startsWith("settings."))).toEqual([]);

    // A record without a current script gets one; no settings means none stored.
    const record = { ...user, token: "stale" };
    expect(await saveScriptSettings(null, record)).toBeNull();
    expect(record.currentId).toMatch(/^[A-Za-z0-9]{12}$/);
    expect(await readUserRecord()).toMatchObject({ currentId: record.currentId, token: "kept" });
    expect((await storeKeys(SettingsStore)).filter((k) => k.startsWith("settings."))).toEqual([]);

    // Without a record the stored current script is used.
    await saveScriptSettings({ ...settings, logline: "Stored" });
    expect(await storeGet(SettingsStore, `settings.${record.currentId}`)).toMatchObject({ logline: "Stored" });
  });
});

describe("utilities", () => {
  it("makes ids of the alphabet and length asked for", () => {
    expect(randomId(0)).toBe("");
    const ids = Array.from({ length: 200 }, () => randomId(12));
    for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9]{12}$/);
    expect(new Set(ids).size).toBe(200);
    expect(new Set(ids.join("")).size).toBeGreaterThan(55);
  });

  it.each([
    ["JANE (V.O.)", "JANE"],
    ["(O.S.) JANE", "JANE"],
    ["JANE (V.O.) (CONT'D)", "JANE"],
    ["(V.O.)", ""],
    ["MARY (INTO PHONE) SMITH", "MARY  SMITH"],
    ["A) B (C", "A) B (C"],
    ["  BOB  ", "BOB"],
  ])("stripParentheticals(%j) gives %j", (cue, name) => {
    expect(stripParentheticals(cue)).toBe(name);
  });

  it("writes today's date as MM/DD/YYYY", () => {
    expect(todayString(new Date(2025, 2, 5))).toBe("03/05/2025");
    expect(todayString(new Date(2024, 11, 31, 23, 59))).toBe("12/31/2024");
  });
});
