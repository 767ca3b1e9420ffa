// An in-memory host for frontend tests. It answers the store and file
// commands the way the host does: one open store per path, keys in no
// particular order, `[value, exists]` for a get, base directories 13 and 14
// naming the same folder, store saves that write the file (creating its
// folder), and rejections carrying the host's texts.
import { setBridge, type HostBridge, type InvokeArgs, type InvokeOptions } from "../host/invoke";

export const DATA_DIR = "/home/writer/.local/share/tessolane-screenwriting";
const LOCAL_DIR = "/home/writer/.cache/tessolane-screenwriting";

const NOT_FOUND = "No such file or directory (os error 2)";
const EXISTS = "File exists (os error 17)";
const IS_DIR = "Is a directory (os error 21)";
const NOT_EMPTY = "Directory not empty (os error 39)";
const NOT_DIR = "Not a directory (os error 20)";
const TRAVERSAL = "cannot traverse directory, rewrite the path without the use of `../`";

type Handler = (args: InvokeArgs | undefined, options: InvokeOptions | undefined) => unknown;

interface FakeStore {
  path: string;
  entries: Map<string, unknown>;
}

export interface RecordedCall {
  cmd: string;
  args: InvokeArgs | undefined;
  options: InvokeOptions | undefined;
}

function normalize(path: string): string {
  const parts = path.split("/").filter((part) => part !== "" && part !== ".");
  return "/" + parts.join("/");
}

function parentOf(path: string): string {
  const cut = path.lastIndexOf("/");
  return cut <= 0 ? "/" : path.slice(0, cut);
}

function hasParentComponent(path: string): boolean {
  return path.split(/[\\/]/).includes("..");
}

function isAbsolute(path: string): boolean {
  return path.startsWith("/") || path.startsWith("\\") || /^[A-Za-z]:/.test(path);
}

// Stable but not insertion order: code that depends on key order shows up.
function unordered(keys: string[]): string[] {
  const weight = (key: string) => {
    let h = 2166136261;
    for (let i = 0; i < key.length; i++) h = Math.imul(h ^ key.charCodeAt(i), 16777619);
    return h >>> 0;
  };
  return [...keys].sort((a, b) => weight(a) - weight(b));
}

// The host's pretty-printed store file: two-space indent, no final newline.
function serializeStore(entries: Map<string, unknown>): string {
  if (entries.size === 0) return "{}";
  return JSON.stringify(Object.fromEntries(entries), null, 2);
}

export class FakeBridge implements HostBridge {
  readonly metadata = { currentWindow: { label: "main" }, currentWebview: { label: "main" } };
  /** Every call in order, for tests that count or inspect them. */
  readonly calls: RecordedCall[] = [];

  private readonly files = new Map<string, Uint8Array>();
  private readonly dirs = new Set<string>(["/"]);
  private readonly stores = new Map<number, FakeStore>();
  private readonly storeByPath = new Map<string, number>();
  private readonly allowed = new Set<string>();
  private readonly handlers = new Map<string, Handler>();
  private readonly failures: { cmd: string; text: string; when: Handler }[] = [];
  private stopAt: number | null = null;
  private nextRid = 1;

  constructor() {
    this.makeDirs(DATA_DIR);
  }

  async invoke(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown> {
    this.calls.push({ cmd, args, options });
    // Answers always arrive later, never within the call.
    await Promise.resolve();
    if (this.stopAt !== null && this.calls.length > this.stopAt) throw "the host has stopped";
    for (const failure of this.failures) {
      if (failure.cmd === cmd && failure.when(args, options)) throw failure.text;
    }
    const extra = this.handlers.get(cmd);
    if (extra) return extra(args, options);
    const match = /^plugin:([^|]+)\|([^|]+)/.exec(cmd);
    if (!match) throw `Command ${cmd} not found`;
    const [, service, command] = match;
    if (service === "store") return this.store(command, args as Record<string, unknown>);
    if (service === "fs") return this.fs(command, args, options);
    throw `plugin ${service} not found`;
  }

  // ---- test controls ----

  /** Answers a command with a handler of the test's own (dialogs, updater, ...). */
  handle(cmd: string, handler: Handler): void {
    this.handlers.set(cmd, handler);
  }

  /** Rejects the command with `text` whenever `when` holds (always by default). */
  failOn(cmd: string, text: string, when: Handler = () => true): void {
    this.failures.push({ cmd, text, when });
  }

  clearFailures(): void {
    this.failures.length = 0;
  }

  /**
   * Lets `calls` more calls through, then rejects every later one, as a host
   * killed at that point: what the stores and files hold then is what a crash
   * leaves (a store's entries are saved by the host soon after they change).
   */
  stopAfter(calls: number): void {
    this.stopAt = this.calls.length + calls;
  }

  /** A new run of the host on the same disk: open stores are gone (unsaved entries with them), files stay. */
  restart(): void {
    this.stores.clear();
    this.storeByPath.clear();
  }

  /** Every file name under the data directory's folder `path` (relative), sorted. */
  fileNames(path: string): string[] {
    const dir = normalize(`${DATA_DIR}/${path}`);
    return [...this.files.keys()].filter((p) => parentOf(p) === dir).map((p) => p.slice(dir.length + 1)).sort();
  }

  /** Lets file commands reach an absolute path, as a confirmed save dialog does. */
  allowPath(path: string): void {
    this.allowed.add(normalize(path));
  }

  /** The raw entries of the open store for a relative path, as the host holds them. */
  storeEntries(path: string): Map<string, unknown> | undefined {
    const rid = this.storeByPath.get(this.resolveStorePath(path));
    return rid === undefined ? undefined : this.stores.get(rid)!.entries;
  }

  /** Bytes of a file under the data directory, or undefined. */
  readBytes(path: string): Uint8Array | undefined {
    return this.files.get(normalize(`${DATA_DIR}/${path}`));
  }

  writeBytes(path: string, bytes: Uint8Array): void {
    const full = normalize(`${DATA_DIR}/${path}`);
    this.makeDirs(parentOf(full));
    this.files.set(full, bytes);
  }

  exists(path: string): boolean {
    const full = normalize(`${DATA_DIR}/${path}`);
    return this.files.has(full) || this.dirs.has(full);
  }

  // ---- store service ----

  private resolveStorePath(path: string): string {
    if (isAbsolute(path) || hasParentComponent(path)) throw `forbidden path: ${path}`;
    return normalize(`${DATA_DIR}/${path}`);
  }

  private storeFor(args: Record<string, unknown>, command: string): FakeStore {
    const rid = this.required(args, "rid", command);
    const store = this.stores.get(rid as number);
    if (!store) throw `resource id ${String(rid)} is invalid`;
    return store;
  }

  private required(args: Record<string, unknown> | undefined, key: string, command: string): unknown {
    if (!args || !(key in args)) throw `command ${command} missing required key ${key}`;
    return args[key];
  }

  private store(command: string, args: Record<string, unknown>): unknown {
    switch (command) {
      case "load": {
        const path = this.resolveStorePath(String(this.required(args, "path", command)));
        const open = this.storeByPath.get(path);
        if (open !== undefined) return open;
        const entries = new Map<string, unknown>();
        const bytes = this.files.get(path);
        if (bytes) {
          let parsed: unknown = null;
          try {
            parsed = JSON.parse(new TextDecoder().decode(bytes));
          } catch {
            // Kept aside below.
          }
          if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) {
            for (const [key, value] of Object.entries(parsed)) entries.set(key, value);
          } else {
            // As the host does: an unreadable store file is kept under another name, and the store starts empty.
            this.files.delete(path);
            this.files.set(`${path}.unreadable-2026-12-18T03-00-00Z`, bytes);
          }
        }
        const rid = this.nextRid++;
        this.stores.set(rid, { path, entries });
        this.storeByPath.set(path, rid);
        return rid;
      }
      case "get": {
        const store = this.storeFor(args, command);
        const key = String(this.required(args, "key", command));
        return store.entries.has(key) ? [structuredClone(store.entries.get(key)), true] : [null, false];
      }
      case "set": {
        const store = this.storeFor(args, command);
        const key = String(this.required(args, "key", command));
        store.entries.set(key, structuredClone(this.required(args, "value", command)));
        return null;
      }
      case "delete": {
        const store = this.storeFor(args, command);
        return store.entries.delete(String(this.required(args, "key", command)));
      }
      case "keys":
        return unordered([...this.storeFor(args, command).entries.keys()]);
      case "clear":
        this.storeFor(args, command).entries.clear();
        return null;
      case "save": {
        const store = this.storeFor(args, command);
        this.makeDirs(parentOf(store.path));
        this.files.set(store.path, new TextEncoder().encode(serializeStore(store.entries)));
        return null;
      }
      default:
        throw `Command ${command} not found`;
    }
  }

  // ---- file service ----

  private resolveFilePath(path: string, baseDir: unknown): string {
    let full: string;
    if (baseDir === 13 || baseDir === 14) full = normalize(`${DATA_DIR}/${path}`);
    else if (baseDir === 15 || baseDir === 16) full = normalize(`${LOCAL_DIR}/${path}`);
    else if (baseDir === 17) full = normalize(`${LOCAL_DIR}/logs/${path}`);
    else if (baseDir === undefined || baseDir === null) full = normalize(path);
    else full = normalize(`/other-base-${String(baseDir)}/${path}`);
    const inData = full === DATA_DIR || full.startsWith(DATA_DIR + "/");
    if (!inData && !this.allowed.has(full)) throw `forbidden path: ${full}`;
    return full;
  }

  private jsonPath(args: InvokeArgs | undefined, command: string): [string, Record<string, unknown>] {
    const object = args as Record<string, unknown> | undefined;
    const path = String(this.required(object, "path", command));
    if (hasParentComponent(path)) throw `invalid args \`path\` for command \`${command}\`: ${TRAVERSAL}`;
    const options = (object?.options ?? {}) as Record<string, unknown>;
    return [this.resolveFilePath(path, options.baseDir), options];
  }

  private fs(command: string, args: InvokeArgs | undefined, options: InvokeOptions | undefined): unknown {
    switch (command) {
      case "mkdir": {
        const [path, opts] = this.jsonPath(args, command);
        const fail = (error: string) => `failed to create directory at path: ${path} with error: ${error}`;
        if (opts.recursive === true) {
          if (this.files.has(path)) throw fail(EXISTS);
          for (let dir = parentOf(path); dir !== "/"; dir = parentOf(dir)) {
            if (this.files.has(dir)) throw fail(NOT_DIR);
          }
          this.makeDirs(path);
          return null;
        }
        if (this.dirs.has(path) || this.files.has(path)) throw fail(EXISTS);
        if (!this.dirs.has(parentOf(path))) throw fail(NOT_FOUND);
        this.dirs.add(path);
        return null;
      }
      case "read_file": {
        const [path] = this.jsonPath(args, command);
        const bytes = this.files.get(path);
        if (bytes) return bytes.slice();
        throw `failed to open file at path: ${path} with error: ${this.dirs.has(path) ? IS_DIR : NOT_FOUND}`;
      }
      case "write_file":
      case "write_text_file": {
        const headers = options?.headers ?? {};
        if (headers.path === undefined) throw "missing file path";
        let raw: string;
        try {
          raw = decodeURIComponent(headers.path);
        } catch {
          throw "path is not a valid UTF-8";
        }
        if (hasParentComponent(raw)) throw `Unsafe PathBuf: ${TRAVERSAL}`;
        let writeOptions: Record<string, unknown> = {};
        try {
          if (headers.options !== undefined) writeOptions = JSON.parse(headers.options) ?? {};
        } catch {
          writeOptions = {};
        }
        const path = this.resolveFilePath(raw, writeOptions.baseDir);
        const body = toBytes(args);
        if (!body) throw "unexpected invoke body";
        const fail = (error: string) => `failed to open file at path: ${path} with error: ${error}`;
        if (this.dirs.has(path)) throw fail(IS_DIR);
        if (!this.dirs.has(parentOf(path))) throw fail(NOT_FOUND);
        if (writeOptions.createNew === true && this.files.has(path)) throw fail(EXISTS);
        if (writeOptions.create === false && !this.files.has(path)) throw fail(NOT_FOUND);
        const old = writeOptions.append === true ? (this.files.get(path) ?? new Uint8Array()) : new Uint8Array();
        const joined = new Uint8Array(old.length + body.length);
        joined.set(old);
        joined.set(body, old.length);
        this.files.set(path, joined);
        return null;
      }
      case "read_dir": {
        const [path] = this.jsonPath(args, command);
        if (!this.dirs.has(path)) throw `failed to read directory at path: ${path} with error: ${NOT_FOUND}`;
        const child = (p: string) => p.startsWith(path === "/" ? "/" : path + "/") && p !== path && !p.slice(path.length + 1).includes("/");
        return [
          ...[...this.files.keys()].filter(child).map((p) => ({ name: p.slice(p.lastIndexOf("/") + 1), isDirectory: false, isFile: true, isSymlink: false })),
          ...[...this.dirs].filter(child).map((p) => ({ name: p.slice(p.lastIndexOf("/") + 1), isDirectory: true, isFile: false, isSymlink: false })),
        ].reverse();
      }
      case "remove": {
        const [path, opts] = this.jsonPath(args, command);
        if (this.files.delete(path)) return null;
        if (!this.dirs.has(path)) throw `failed to get metadata of path: ${path} with error: ${NOT_FOUND}`;
        const inside = (p: string) => p.startsWith(path + "/");
        const hasChildren = [...this.files.keys(), ...this.dirs].some(inside);
        if (hasChildren && opts.recursive !== true) throw `failed to remove path: ${path} with error: ${NOT_EMPTY}`;
        for (const file of [...this.files.keys()]) if (inside(file)) this.files.delete(file);
        for (const dir of [...this.dirs]) if (inside(dir)) this.dirs.delete(dir);
        this.dirs.delete(path);
        return null;
      }
      default:
        throw `Command ${command} not found`;
    }
  }

  private makeDirs(path: string): void {
    for (let dir = normalize(path); ; dir = parentOf(dir)) {
      this.dirs.add(dir);
      if (dir === "/") break;
    }
  }
}

function toBytes(args: InvokeArgs | undefined): Uint8Array | null {
  // Typed arrays from another realm (jsdom) fail instanceof; ask by shape.
  if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer.slice(args.byteOffset, args.byteOffset + args.byteLength));
  if (Object.prototype.toString.call(args) === "[object ArrayBuffer]") return new Uint8Array((args as ArrayBuffer).slice(0));
  if (Array.isArray(args) && args.every((n) => Number.isInteger(n) && n >= 0 && n < 256)) return Uint8Array.from(args);
  return null;
}

/** Makes a fresh fake host the bridge of the page and returns it. */
export function installFakeBridge(): FakeBridge {
  const bridge = new FakeBridge();
  setBridge(bridge);
  return bridge;
}
