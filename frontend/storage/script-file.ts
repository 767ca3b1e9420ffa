// One scrambled file per script: UTF-8 of the scrambled JSON document.
// Written with base directory 13, read and removed with 14; both name the
// application data directory.
import { BaseDirectory } from "../host/api";
import { readFile, remove, writeFile } from "../host/fs";
import type { EditorStateJSON } from "../document/editor-state-json";
import { logFailure } from "./log";
import { scrambleText } from "./scramble";
import { AppStore, storeGet } from "./stores";

async function scriptPath(scriptId: string): Promise<string> {
  const user = await storeGet<string>(AppStore, "user");
  if (typeof user !== "string" || user === "") throw new Error("no user is selected");
  return `${user}/scripts/${scriptId}.tslnx`;
}

/** Raises when the file is missing, unreadable or does not parse. */
export async function readScriptFile(scriptId: string): Promise<EditorStateJSON> {
  const bytes = await readFile(await scriptPath(scriptId), { baseDir: BaseDirectory.AppData });
  return JSON.parse(scrambleText(new TextDecoder().decode(bytes))) as EditorStateJSON;
}

/** Logs a failure instead of raising; the result says whether the file was written. */
export async function writeScriptFile(scriptId: string, document: unknown): Promise<boolean> {
  try {
    const bytes = new TextEncoder().encode(scrambleText(JSON.stringify(document)));
    await writeFile(await scriptPath(scriptId), bytes, { baseDir: BaseDirectory.AppConfig });
    return true;
  } catch (error) {
    logFailure("Error: ", error);
    return false;
  }
}

export async function deleteScriptFile(scriptId: string): Promise<void> {
  try {
    await remove(await scriptPath(scriptId), { baseDir: BaseDirectory.AppData });
  } catch (error) {
    logFailure("Error: ", error);
  }
}
