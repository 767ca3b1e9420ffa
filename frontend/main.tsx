import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import "./styles/global.css";
import { EditorRoot } from "./editor/EditorRoot";
import { DEFAULT_SCRIPT_SETTINGS } from "./records/script-settings";
import { DEFAULT_USER_RECORD, type UserRecord } from "./records/user-record";
import {
  DEFAULT_SETTINGS_CONTEXT,
  SettingsContext,
  type OpenScriptSettings,
  type RecordUpdate,
} from "./screens/settings-context";
import { selectUser } from "./storage/device-users";
import { logFailure } from "./storage/log";
import { loadSession } from "./storage/session";

// Drops are the page's business: without this a file dropped on the window
// would navigate the web view away from the application.
window.addEventListener("dragover", (event) => event.preventDefault());
window.addEventListener("drop", (event) => event.preventDefault());

type Records = { s: OpenScriptSettings; gs: UserRecord };

/** The last user's records on this device, or the defaults when there is none. */
async function openLastSession(): Promise<Records> {
  try {
    if (await selectUser()) {
      const [gs, s] = await loadSession();
      return { s, gs };
    }
  } catch (error) {
    logFailure("Error opening the last session:", error);
  }
  return { s: DEFAULT_SCRIPT_SETTINGS, gs: DEFAULT_USER_RECORD };
}

function apply<T>(next: T | ((current: T) => T), current: T): T {
  return typeof next === "function" ? (next as (current: T) => T)(current) : next;
}

// Until the application root exists, the editor stands alone on the last
// user's records so that a writer's saves reach that user's folder.
function EditorOnlyRoot() {
  const [records, setRecords] = useState<Records | null>(null);
  useEffect(() => {
    void openLastSession().then(setRecords);
  }, []);
  if (!records) return null;

  const updateS: RecordUpdate<OpenScriptSettings> = (next) =>
    setRecords((r) => r && { ...r, s: apply(next, r.s) });
  const updateGS: RecordUpdate<UserRecord> = (next) =>
    setRecords((r) => r && { ...r, gs: apply(next, r.gs) });
  const value = { ...DEFAULT_SETTINGS_CONTEXT, s: records.s, gs: records.gs, updateS, updateGS };
  return (
    <SettingsContext.Provider value={value}>
      <EditorRoot />
    </SettingsContext.Provider>
  );
}

createRoot(document.getElementById("root")!).render(<EditorOnlyRoot />);
