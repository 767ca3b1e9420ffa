// The application data directory as files on disk: store files with their
// scrambled entries, script files and the encrypted user record. Written
// here from the stored formats, not with the page's own code, so a scenario
// checks that the page writes what the format says.
import { createCipheriv, createDecipheriv, randomBytes } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { recordKey, scrambleCharacter } from "../../../frontend/build-settings";
import { newScriptSettings, type ScriptSettings } from "../../../frontend/records/script-settings";
import { newUserRecord, type UserRecord } from "../../../frontend/records/user-record";

export function unscramble(text: string): string {
  const code = scrambleCharacter().charCodeAt(0);
  let out = "";
  for (let i = 0; i < text.length; i++) out += String.fromCharCode(text.charCodeAt(i) ^ code);
  return out;
}

// The codec is its own inverse.
export const scramble = unscramble;

/** A store file's entries, unscrambled and parsed; fails on anything that is not scrambled JSON. */
export function readStore(path: string): Map<string, unknown> {
  const raw = JSON.parse(readFileSync(path, "utf8")) as unknown;
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) {
    throw new Error(`${path} does not hold a JSON object`);
  }
  const entries = new Map<string, unknown>();
  for (const [key, value] of Object.entries(raw)) {
    if (typeof value !== "string") throw new Error(`${path}: entry ${unscramble(key)} is not scrambled text`);
    entries.set(unscramble(key), JSON.parse(unscramble(value)));
  }
  return entries;
}

export function writeStore(path: string, entries: Record<string, unknown>): void {
  const raw: Record<string, string> = {};
  for (const [key, value] of Object.entries(entries)) raw[scramble(key)] = scramble(JSON.stringify(value));
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, JSON.stringify(raw, null, 2));
}

/** A script file: UTF-8 of the scrambled JSON document. */
export function readScriptFile(path: string): { root: { children: unknown[] } } {
  return JSON.parse(unscramble(readFileSync(path, "utf8")));
}

export function writeScriptFile(path: string, document: unknown): void {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, scramble(JSON.stringify(document)), "utf8");
}

// Base64 of a 12-byte IV, then AES-128-GCM of the record's JSON with its tag.
export function encryptRecord(record: object): string {
  const iv = randomBytes(12);
  const cipher = createCipheriv("aes-128-gcm", Buffer.from(recordKey(), "utf8"), iv);
  const body = Buffer.concat([cipher.update(JSON.stringify(record), "utf8"), cipher.final()]);
  return Buffer.concat([iv, body, cipher.getAuthTag()]).toString("base64");
}

export function decryptRecord(text: string): Record<string, unknown> {
  const bytes = Buffer.from(text, "base64");
  const decipher = createDecipheriv("aes-128-gcm", Buffer.from(recordKey(), "utf8"), bytes.subarray(0, 12));
  decipher.setAuthTag(bytes.subarray(bytes.length - 16));
  const plain = Buffer.concat([decipher.update(bytes.subarray(12, bytes.length - 16)), decipher.final()]);
  return JSON.parse(plain.toString("utf8"));
}

export const APP_STORE = ".app.tslnx";

export function settingsStorePath(appData: string, userId: string): string {
  return join(appData, userId, ".settings.tslnx");
}

export function scriptFilePath(appData: string, userId: string, scriptId: string): string {
  return join(appData, userId, "scripts", `${scriptId}.tslnx`);
}

export interface SeededUser {
  userId: string;
  scriptId: string;
  deviceId: string;
  settings: ScriptSettings;
}

export interface SeedOptions {
  userId?: string;
  scriptId?: string;
  /** The open script's document; without it the script has no file yet. */
  document?: unknown;
  record?: Partial<UserRecord>;
}

/**
 * A device on which one user works alone (empty token) with a script open in
 * the editor: what a user has after "Use offline" and opening a screenplay.
 */
export function seedOfflineUser(appData: string, options: SeedOptions = {}): SeededUser {
  const userId = options.userId ?? "e2e-writer";
  const scriptId = options.scriptId ?? "E2eScript001";
  const deviceId = "E2eDevice";
  const settings = newScriptSettings();
  settings.baseId = scriptId;
  settings.titlePage.title = "End To End";
  settings.version = 1;

  const record: UserRecord = {
    ...newUserRecord(),
    id: userId,
    email: "writer@example.test",
    name: "Writer",
    appView: "editor",
    token: "",
    ...options.record,
  };
  const { currentId: _open, ...sealed } = { ...record, currentId: scriptId };

  writeStore(join(appData, APP_STORE), { user: userId, storedUsers: [userId], deviceId });
  writeStore(settingsStorePath(appData, userId), {
    global: { currentId: scriptId, tsln: encryptRecord(sealed) },
    [`settings.${scriptId}`]: settings,
  });
  writeStore(join(appData, userId, ".characters.tslnx"), {});
  mkdirSync(join(appData, userId, "scripts"), { recursive: true });
  if (options.document !== undefined) writeScriptFile(scriptFilePath(appData, userId, scriptId), options.document);
  return { userId, scriptId, deviceId, settings };
}

export function storeExists(appData: string, relative: string): boolean {
  return existsSync(join(appData, relative));
}
