// The one context every screen and editor plugin reads: the open script's
// settings, the user record, their updaters and the connection flag.
import { createContext, useContext } from "react";
import { DEFAULT_SCRIPT_SETTINGS, type ScriptSettings } from "../records/script-settings";
import { DEFAULT_USER_RECORD, type UserRecord } from "../records/user-record";
import type { NoSettings } from "../storage/session";

/** The settings of the open script, or an empty record when none is open. */
export type OpenScriptSettings = ScriptSettings | NoSettings;

/** Takes the new record, or a function from the current record to the new one. */
export type RecordUpdate<T> = (next: T | ((current: T) => T)) => void;

export interface SettingsContextValue {
  s: OpenScriptSettings;
  updateS: RecordUpdate<OpenScriptSettings>;
  gs: UserRecord;
  updateGS: RecordUpdate<UserRecord>;
  connectionStatus: boolean;
  setConnectionStatus: (status: boolean) => void;
}

const ignore = () => {};

// Where no application root provides the context: the default records, and
// updaters that change nothing.
export const DEFAULT_SETTINGS_CONTEXT: SettingsContextValue = Object.freeze({
  s: DEFAULT_SCRIPT_SETTINGS,
  updateS: ignore,
  gs: DEFAULT_USER_RECORD,
  updateGS: ignore,
  connectionStatus: true,
  setConnectionStatus: ignore,
});

export const SettingsContext = createContext<SettingsContextValue>(DEFAULT_SETTINGS_CONTEXT);

export function useSettings(): SettingsContextValue {
  return useContext(SettingsContext);
}
