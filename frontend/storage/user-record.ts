// The user record inside the settings store: `global` = {currentId, tsln},
// where tsln is Base64(iv ‖ AES-128-GCM(record JSON)). The bearer token only
// ever lies inside the cipher text.
import { recordKey } from "../build-settings";
import type { UserRecord } from "../records/user-record";
import { SettingsStore, storeGet, storeSet } from "./stores";

export const GLOBAL_KEY = "global";

/** The stored entry: the encrypted form, or an older plain record. */
export type GlobalEntry = { currentId: string; tsln: string } | (Partial<UserRecord> & { tsln?: undefined });

const IV_BYTES = 12;

function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function importKey(): Promise<CryptoKey> {
  return crypto.subtle.importKey("raw", new TextEncoder().encode(recordKey()), { name: "AES-GCM" }, false, [
    "encrypt",
    "decrypt",
  ]);
}

export async function encryptUserRecord(record: object): Promise<string> {
  const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
  const plain = new TextEncoder().encode(JSON.stringify(record));
  const sealed = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-GCM", iv }, await importKey(), plain));
  const out = new Uint8Array(IV_BYTES + sealed.length);
  out.set(iv);
  out.set(sealed, IV_BYTES);
  return bytesToBase64(out);
}

/** Raises when the text was made with another key or is damaged. */
export async function decryptUserRecord(text: string): Promise<UserRecord> {
  const bytes = base64ToBytes(text);
  if (bytes.length < IV_BYTES + 16) throw new Error("user record is too short to decrypt");
  const plain = await crypto.subtle.decrypt(
    { name: "AES-GCM", iv: bytes.subarray(0, IV_BYTES) },
    await importKey(),
    bytes.subarray(IV_BYTES),
  );
  return JSON.parse(new TextDecoder().decode(plain)) as UserRecord;
}

/** The `global` entry as stored, without decrypting. */
export function readGlobalEntry(): Promise<GlobalEntry | null> {
  return storeGet<GlobalEntry>(SettingsStore, GLOBAL_KEY);
}

/** The current script id kept in the clear; "" when there is none. */
export async function currentScriptId(): Promise<string> {
  const entry = await readGlobalEntry();
  return typeof entry?.currentId === "string" ? entry.currentId : "";
}

// The decrypted record lacks currentId; put it back where the record keeps it.
function withCurrentId(record: Record<string, unknown>, currentId: string): UserRecord {
  const out: Record<string, unknown> = {};
  let placed = false;
  for (const [key, value] of Object.entries(record)) {
    if (key === "currentId") continue;
    if (key === "token" && !placed) {
      out.currentId = currentId;
      placed = true;
    }
    out[key] = value;
  }
  if (!placed) out.currentId = currentId;
  return out as unknown as UserRecord;
}

export async function readUserRecord(): Promise<UserRecord | null> {
  const entry = await readGlobalEntry();
  if (!entry) return null;
  if (typeof entry.tsln === "string") {
    const record = await decryptUserRecord(entry.tsln);
    return withCurrentId(record as unknown as Record<string, unknown>, String(entry.currentId ?? ""));
  }
  return entry as UserRecord;
}

/**
 * Stores the record encrypted. With `useGivenToken` false the token already
 * stored wins over the record's own, so a stale copy cannot undo a renewal.
 */
export async function writeUserRecord(record: UserRecord, useGivenToken = true): Promise<void> {
  const fields: Record<string, unknown> = { ...record };
  if (!useGivenToken) {
    const stored = await readUserRecord();
    if (stored) fields.token = stored.token;
  }
  const currentId = typeof fields.currentId === "string" ? fields.currentId : "";
  delete fields.currentId;
  await storeSet(SettingsStore, GLOBAL_KEY, { currentId, tsln: await encryptUserRecord(fields) });
}
