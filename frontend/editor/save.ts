// Saving the open script from the editor.
import type { LexicalEditor } from "lexical";
import { writeEditorStateJSON } from "../document";
import { saveScript } from "../library/scripts";
import type { ScriptSettings } from "../records/script-settings";
import type { OpenScriptSettings, RecordUpdate } from "../screens/settings-context";
import { isScriptSettings, type NoSettings } from "../storage/session";
import { whenDocumentComplete } from "./open-in-parts";

export const SAVED_NOTE_MS = 2000;

/** Shows "SAVED!" in the workspace's note, when it is there, and fades it after 2000 ms. */
export function showSavedNote(): void {
  const note = document.getElementById("savedMessage");
  if (!note) return;
  note.textContent = "SAVED!";
  note.style.opacity = "1";
  setTimeout(() => {
    note.style.opacity = "0";
  }, SAVED_NOTE_MS);
}

/**
 * The save's stamps on the record open now. The save took the record of its
 * start; a record replaced while it ran (a row opened, a goal set, a title
 * changed during an upload) keeps those changes and takes only the stamps,
 * in place, so the page records stay the same objects. A record of another
 * script stays as it is.
 */
export function withSaveStamps(current: OpenScriptSettings, saved: ScriptSettings): OpenScriptSettings {
  if (current === saved || !isScriptSettings(current)) return current;
  if (current.baseId !== saved.baseId || current.revision !== saved.revision) return current;
  const { lastModified, version, lastModifiedDeviceId, lastCloudSave } = saved;
  return Object.assign(current, { lastModified, version, lastModifiedDeviceId, lastCloudSave });
}

/**
 * Writes the editor's document and the settings through the library, then
 * shows the note and stamps the open settings. A failed save is logged and
 * shows nothing. A save asked for while a long script is still opening waits
 * for the whole script.
 */
export async function saveScreenplay(
  editor: LexicalEditor,
  settings: ScriptSettings | NoSettings,
  updateSettings: RecordUpdate<OpenScriptSettings>,
): Promise<void> {
  try {
    await whenDocumentComplete(editor);
    const text = writeEditorStateJSON(editor.getEditorState());
    const saved = await saveScript(text, settings as ScriptSettings);
    showSavedNote();
    if (saved) updateSettings((current) => withSaveStamps(current, saved));
  } catch (error) {
    console.error("SAVE_SCREENPLAY error:", error);
  }
}
