// Shared set-up of storage and library tests: a fake host with one user
// whose stores are open, without the sample screenplay.
import { vi } from "vitest";
import { setConnectionState } from "../cloud/connection";
import { BaseDirectory } from "../host/api";
import { mkdir } from "../host/fs";
import { newUserRecord, type UserRecord } from "../records/user-record";
import { installFakeBridge, type FakeBridge } from "../tests/fake-bridge";
import { AppStore, resetStoreHandles, setUserStores, storeSave, storeSet } from "./stores";
import { writeUserRecord } from "./user-record";

export const USER_ID = "u-100";
export const DEVICE_ID = "DEVICE123";

export async function freshDevice(): Promise<FakeBridge> {
  const bridge = installFakeBridge();
  resetStoreHandles();
  setConnectionState(false);
  return bridge;
}

export async function signedInUser(fields: Partial<UserRecord> = {}): Promise<{ bridge: FakeBridge; user: UserRecord }> {
  const bridge = await freshDevice();
  await storeSet(AppStore, "user", USER_ID);
  await storeSet(AppStore, "deviceId", DEVICE_ID);
  await storeSave(AppStore);
  await mkdir(`${USER_ID}/scripts`, { baseDir: BaseDirectory.AppData, recursive: true });
  setUserStores(USER_ID);
  const user: UserRecord = {
    ...newUserRecord(),
    id: USER_ID,
    email: "ada@example.com",
    name: "Ada Writer",
    appView: "profile",
    ...fields,
  };
  await writeUserRecord(user);
  return { bridge, user };
}

export interface FetchCall {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

/**
 * Replaces fetch with a service that answers every request with `answer`
 * (status 200 unless given) and records what was sent.
 */
export function fakeService(answer: (call: FetchCall) => { status?: number; body: unknown }): FetchCall[] {
  const calls: FetchCall[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const headers = { ...(init.headers as Record<string, string>) };
    let body: unknown = null;
    if (typeof init.body === "string") body = JSON.parse(init.body);
    else if (init.body) body = init.body;
    const call = { url, method: init.method ?? "GET", headers, body };
    calls.push(call);
    const { status = 200, body: out } = answer(call);
    return new Response(JSON.stringify(out), { status, headers: { "Content-Type": "application/json" } });
  });
  return calls;
}

/** Lets requests started without waiting run to their end. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}
