// One scrambled file per script: UTF-8 of the scrambled JSON document.
// Written with base directory 13, read and removed with 14; both name the
// application data directory.
import { BaseDirectory } from "../host/api";
import { readFile, remove, writeFile } from "../host/fs";
import type { EditorStateJSON } from "../document/editor-state-json";
import { isPlainRecord } from "../records/deep";
import { failureText, logFailure } from "./log";
import { scrambledUtf8, unscrambledText } from "./scramble";
import { AppStore, storeGet } from "./stores";

async function scriptPath(scriptId: string): Promise<string> {
  const user = await storeGet<string>(AppStore, "user");
  if (typeof user !== "string" || user === "") throw new Error("no user is selected");
  return `${user}/scripts/${scriptId}.tslnx`;
}

// A read started ahead of the opening that needs it (start-up knows the
// script before the editor's code is in). Any write or removal of a script
// file drops it, so it never stands for bytes that have since changed.
let readAhead: { path: Promise<string>; bytes: Promise<Uint8Array> } | null = null;

/** Starts reading a script's file; the next `readScriptFile` of the same file takes the bytes. */
export function readScriptFileAhead(scriptId: string): void {
  const path = scriptPath(scriptId);
  const bytes = path.then((path) => readFile(path, { baseDir: BaseDirectory.AppData }));
  bytes.catch(() => {});
  readAhead = { path, bytes };
}

/** The bytes read ahead for this path, once; null when there are none or that read failed. */
async function takeReadAhead(path: string): Promise<Uint8Array | null> {
  const ahead = readAhead;
  readAhead = null;
  if (!ahead || (await ahead.path.catch(() => "")) !== path) return null;
  return ahead.bytes.catch(() => null);
}

/** A script file that was there but could not be read; its bytes now lie under `keptAs`. */
export class UnreadableScriptError extends Error {
  constructor(
    readonly scriptId: string,
    /** The file name the bytes were kept under, or "" when they could not be moved. */
    readonly keptAs: string,
    cause: unknown,
  ) {
    super(`the script file of ${scriptId} cannot be read`, { cause });
    this.name = "UnreadableScriptError";
  }
}

/** A script that has no file: never saved, or its file has gone. The text is the host's. */
export class MissingScriptError extends Error {
  constructor(
    readonly scriptId: string,
    cause: unknown,
  ) {
    super(failureText(cause), { cause });
    this.name = "MissingScriptError";
  }
}

// The host's text for a file that is not there ends with the system's
// "no such file" code.
function isMissingFile(error: unknown): boolean {
  return /^failed to open file at path: .* \(os error 2\)$/s.test(failureText(error));
}

function setAsideStamp(): string {
  return new Date().toISOString().replace(/\.\d+Z$/, "Z").replace(/:/g, "-");
}

/**
 * Moves an unreadable script file out of the way, bytes untouched, before
 * anything can be saved over it: a copy under `<name>.unreadable-<time>`,
 * then the original removed. Gives the new file name, or "" when the copy
 * failed (the original then stays where it was).
 */
async function setAside(path: string, bytes: Uint8Array): Promise<string> {
  const keptPath = `${path}.unreadable-${setAsideStamp()}`;
  try {
    await writeFile(keptPath, bytes, { baseDir: BaseDirectory.AppConfig, createNew: true });
  } catch (error) {
    logFailure("Error keeping an unreadable script aside:", error);
    return "";
  }
  try {
    await remove(path, { baseDir: BaseDirectory.AppData });
  } catch (error) {
    logFailure("Error removing an unreadable script after keeping it aside:", error);
  }
  return keptPath.slice(keptPath.lastIndexOf("/") + 1);
}

/**
 * Raises when the file cannot be read, a MissingScriptError when there is
 * none. A file that is there but does not parse (or fails `check`) is set
 * aside first and raises an UnreadableScriptError.
 */
export async function readScriptFile(scriptId: string, check?: (document: EditorStateJSON) => void): Promise<EditorStateJSON> {
  const path = await scriptPath(scriptId);
  // A failed read ahead is read again, so its error is the one this read meets.
  const bytes =
    (await takeReadAhead(path)) ??
    (await readFile(path, { baseDir: BaseDirectory.AppData }).catch((error: unknown) => {
      throw isMissingFile(error) ? new MissingScriptError(scriptId, error) : error;
    }));
  try {
    const document: unknown = JSON.parse(unscrambledText(bytes));
    if (!isPlainRecord(document)) throw new Error("the document is not a JSON object");
    check?.(document as unknown as EditorStateJSON);
    return document as unknown as EditorStateJSON;
  } catch (error) {
    throw new UnreadableScriptError(scriptId, await setAside(path, bytes), error);
  }
}

/**
 * Logs a failure instead of raising; the result says whether the file was
 * written. A text is taken as the document's JSON text as it stands.
 */
export async function writeScriptFile(scriptId: string, document: unknown): Promise<boolean> {
  readAhead = null;
  try {
    const text = typeof document === "string" ? document : JSON.stringify(document);
    const bytes = scrambledUtf8(text);
    await writeFile(await scriptPath(scriptId), bytes, { baseDir: BaseDirectory.AppConfig });
    return true;
  } catch (error) {
    logFailure("Error: ", error);
    return false;
  }
}

export async function deleteScriptFile(scriptId: string): Promise<void> {
  readAhead = null;
  try {
    await remove(await scriptPath(scriptId), { baseDir: BaseDirectory.AppData });
  } catch (error) {
    logFailure("Error: ", error);
  }
}
