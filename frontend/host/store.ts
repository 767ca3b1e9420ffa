// Key-value store files of the host, named by paths relative to the
// application data directory.
import { invoke } from "./invoke";

export class HostStore {
  private constructor(
    readonly path: string,
    readonly rid: number,
  ) {}

  /** Opens (or finds the already open) store for a path. */
  static async load(path: string): Promise<HostStore> {
    const rid = await invoke<number>("plugin:store|load", { path });
    return new HostStore(path, rid);
  }

  /** The value, or undefined when the key is absent. */
  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>("plugin:store|get", { rid: this.rid, key });
    return exists ? value : undefined;
  }

  set(key: string, value: unknown): Promise<void> {
    return invoke("plugin:store|set", { rid: this.rid, key, value });
  }

  delete(key: string): Promise<boolean> {
    return invoke<boolean>("plugin:store|delete", { rid: this.rid, key });
  }

  keys(): Promise<string[]> {
    return invoke<string[]>("plugin:store|keys", { rid: this.rid });
  }

  clear(): Promise<void> {
    return invoke("plugin:store|clear", { rid: this.rid });
  }

  save(): Promise<void> {
    return invoke("plugin:store|save", { rid: this.rid });
  }
}
