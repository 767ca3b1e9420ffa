// The stand-in's accounts on disk, so that `make run` keeps them from one
// run to the next. Written whole to a temporary file and renamed over the
// old one, readable by the owner only: it holds the token signing secret.
import { chmodSync, existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import type { RemoteFolder, RemoteScreenplay, ServiceUser } from "./test-service";

export interface ServiceState {
  secret: Buffer;
  users: Map<string, ServiceUser>;
}

type StoredUser = Omit<ServiceUser, "screenplays" | "folders"> & {
  screenplays: [string, RemoteScreenplay][];
  folders: [string, RemoteFolder][];
};

interface StoredState {
  secret: string;
  users: StoredUser[];
}

/** The state kept in the file, or null when there is no file yet. */
export function loadState(path: string): ServiceState | null {
  if (!existsSync(path)) return null;
  const stored = JSON.parse(readFileSync(path, "utf8")) as StoredState;
  const secret = Buffer.from(stored.secret, "base64");
  if (secret.length < 32 || !Array.isArray(stored.users)) throw new Error(`${path} is not a service state file`);
  const users = new Map<string, ServiceUser>();
  for (const user of stored.users) {
    users.set(user.id, { ...user, screenplays: new Map(user.screenplays), folders: new Map(user.folders) });
  }
  return { secret, users };
}

export function saveState(path: string, state: ServiceState): void {
  const stored: StoredState = {
    secret: state.secret.toString("base64"),
    users: [...state.users.values()].map((user) => ({
      ...user,
      screenplays: [...user.screenplays],
      folders: [...user.folders],
    })),
  };
  mkdirSync(dirname(path), { recursive: true, mode: 0o700 });
  const temporary = `${path}.tmp-${process.pid}`;
  writeFileSync(temporary, JSON.stringify(stored), { mode: 0o600 });
  chmodSync(temporary, 0o600);
  renameSync(temporary, path);
}
