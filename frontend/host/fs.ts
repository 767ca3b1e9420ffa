// File service of the host. Paths are relative to a base directory.
import { BaseDirectory, type FileOptions } from "./api";
import { invoke } from "./invoke";

export { BaseDirectory };

export function mkdir(path: string, options: FileOptions & { recursive?: boolean } = {}): Promise<void> {
  return invoke("plugin:fs|mkdir", { path, options });
}

export async function readFile(path: string, options: FileOptions = {}): Promise<Uint8Array> {
  const data = await invoke<ArrayBuffer | Uint8Array | number[]>("plugin:fs|read_file", { path, options });
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  return Uint8Array.from(data);
}

/** `createNew`: fail instead of writing over a file that exists. */
export type WriteFileOptions = FileOptions & { createNew?: boolean };

function writeHeaders(path: string, options: WriteFileOptions): Record<string, string> {
  const headers: Record<string, string> = { path: encodeURIComponent(path) };
  const { baseDir, createNew } = options;
  if (baseDir !== undefined || createNew !== undefined) headers.options = JSON.stringify({ baseDir, createNew });
  return headers;
}

export function writeFile(path: string, data: Uint8Array, options: WriteFileOptions = {}): Promise<void> {
  return invoke("plugin:fs|write_file", data, { headers: writeHeaders(path, options) });
}

export function writeTextFile(path: string, text: string, options: FileOptions = {}): Promise<void> {
  return invoke("plugin:fs|write_text_file", new TextEncoder().encode(text), {
    headers: writeHeaders(path, options),
  });
}

export function remove(path: string, options: FileOptions & { recursive?: boolean } = {}): Promise<void> {
  return invoke("plugin:fs|remove", { path, options });
}

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

/** The entries of a folder, in no particular order; links are not followed. */
export function readDir(path: string, options: FileOptions = {}): Promise<DirEntry[]> {
  return invoke<DirEntry[]>("plugin:fs|read_dir", { path, options });
}
