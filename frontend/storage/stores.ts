// Store handles and scrambled entry access. Keys and values are scrambled on
// the way in and out; the host keeps them as opaque text.
import { HostStore } from "../host/store";
import { scrambleKey, scrambleText } from "./scramble";

export const APP_STORE_PATH = ".app.tslnx";

/** Names a host store by path; loads it on first use, once per handle. */
export class StoreHandle {
  private loading: Promise<HostStore> | null = null;

  constructor(readonly path: string) {}

  open(): Promise<HostStore> {
    if (!this.loading) {
      this.loading = HostStore.load(this.path);
      // A failed load must not stick: the next use asks the host again.
      this.loading.catch(() => {
        this.loading = null;
      });
    }
    return this.loading;
  }

  /** Forgets the loaded store, as a fresh page would. */
  forget(): void {
    this.loading = null;
  }
}

export const AppStore = new StoreHandle(APP_STORE_PATH);
/** The current user's stores; null while no user is selected. */
export let SettingsStore: StoreHandle | null = null;
export let CharactersStore: StoreHandle | null = null;

export function settingsStorePath(userId: string): string {
  return `${userId}/.settings.tslnx`;
}

export function charactersStorePath(userId: string): string {
  return `${userId}/.characters.tslnx`;
}

export function setUserStores(userId: string): void {
  CharactersStore = new StoreHandle(charactersStorePath(userId));
  SettingsStore = new StoreHandle(settingsStorePath(userId));
}

export function dropUserStores(): void {
  CharactersStore = null;
  SettingsStore = null;
}

/** Back to the state of a page that has just started (tests). */
export function resetStoreHandles(): void {
  AppStore.forget();
  dropUserStores();
  heldSaves = null;
}

function noStore(): Error {
  return new Error("no user stores are open");
}

export async function storeSet(store: StoreHandle | null, key: string, value: unknown): Promise<void> {
  if (!store) throw noStore();
  const host = await store.open();
  await host.set(scrambleKey(key), scrambleText(JSON.stringify(value ?? null)));
}

export async function storeGet<T = unknown>(store: StoreHandle | null, key: string): Promise<T | null> {
  if (!store) return null;
  const host = await store.open();
  const stored = await host.get<unknown>(scrambleKey(key));
  if (stored === undefined || stored === null) return null;
  if (typeof stored !== "string") throw new Error(`store entry ${key} is not scrambled text`);
  return JSON.parse(scrambleText(stored)) as T;
}

export async function storeDelete(store: StoreHandle | null, key: string): Promise<void> {
  if (!store) throw noStore();
  const host = await store.open();
  await host.delete(scrambleKey(key));
}

/** Unscrambled keys of a store, in the host's (undefined) order. */
export async function storeKeys(store: StoreHandle | null): Promise<string[]> {
  if (!store) return [];
  const host = await store.open();
  return (await host.keys()).map(scrambleKey);
}

/** Unscrambled keys that start with `prefix`, e.g. "settings.". */
export async function storeKeysWithPrefix(store: StoreHandle | null, prefix: string): Promise<string[]> {
  return (await storeKeys(store)).filter((key) => key.startsWith(prefix));
}

/** The id part of a key such as "settings.<id>": the text after its first point. */
export function idOfKey(key: string): string {
  return key.slice(key.indexOf(".") + 1);
}

// Saves asked for while held are only noted: start-up holds them while it
// reads, and runs them once its first view is on screen. The entries are in
// the host's stores already, and the host writes a changed store by itself
// soon after.
let heldSaves: Set<StoreHandle> | null = null;

export function holdSaves(): void {
  heldSaves ??= new Set();
}

/** Stops holding; gives the stores whose saves were held, each once. */
export function takeHeldSaves(): StoreHandle[] {
  const held = [...(heldSaves ?? [])];
  heldSaves = null;
  return held;
}

export async function storeSave(store: StoreHandle | null): Promise<void> {
  if (!store) throw noStore();
  if (heldSaves) {
    heldSaves.add(store);
    return;
  }
  await (await store.open()).save();
}

export async function storeClear(store: StoreHandle | null): Promise<void> {
  if (!store) throw noStore();
  await (await store.open()).clear();
}
