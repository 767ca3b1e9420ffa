// The signed-in user on this device.
import { deepCopy, deepFreeze } from "./deep";

export interface UserRecord {
  id: string;
  email: string;
  name: string;
  /** "login", "profile" (library screen) or "editor". */
  appView: string;
  themeColor: string;
  backgroundImage: string;
  darkMode: boolean;
  cloudSave: boolean;
  /** Id of the open script; empty when none is open. */
  currentId: string;
  /** Bearer token; empty for a user who works on this device alone. */
  token: string;
}

export const DEFAULT_USER_RECORD: Readonly<UserRecord> = deepFreeze({
  id: "",
  email: "",
  name: "",
  appView: "login",
  themeColor: "brown",
  backgroundImage: "concrete",
  darkMode: false,
  cloudSave: false,
  currentId: "",
  token: "",
});

/** A fresh, writable copy of the default user record. */
export function newUserRecord(): UserRecord {
  return deepCopy(DEFAULT_USER_RECORD) as UserRecord;
}
