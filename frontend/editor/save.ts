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

/** What the writer is told when a save fails: no error text, only what it means for their work. */
export const SAVE_FAILED_TEXT =
  "Your script could not be saved. It is still open here, but your latest changes are not saved. Try saving again; if it keeps failing, check that the disk has free space.";

type SaveFailureListener = () => void;
const failureListeners = new Set<SaveFailureListener>();

/** Hears of every failed save while registered; gives the function that ends that. */
export function onSaveFailure(listener: SaveFailureListener): () => void {
  failureListeners.add(listener);
  return () => {
    failureListeners.delete(listener);
  };
}

/** Tells the screen a save failed: every time, so the writer never assumes one that did not happen. */
export function reportSaveFailure(): void {
  for (const listener of failureListeners) listener();
}

/**
 * Writes the editor's document and the settings through the library, then
 * shows the note and stamps the open settings as soon as the save is stored
 * (an upload goes on after it). A failed save is logged and told to the
 * writer. A save asked for while a long script is still opening waits for
 * the whole script.
 */
export async function saveScreenplay(
  editor: LexicalEditor,
  settings: ScriptSettings | NoSettings,
  updateSettings: RecordUpdate<OpenScriptSettings>,
): Promise<void> {
  // A locked draft is read-only: nothing of it is saved or stamped.
  if (isScriptSettings(settings) && settings.locked === true) return;
  try {
    await whenDocumentComplete(editor);
    const text = writeEditorStateJSON(editor.getEditorState());
    let storedCloudSave: string | null = null;
    const saved = await saveScript(text, settings as ScriptSettings, (stored) => {
      storedCloudSave = stored.lastCloudSave;
      showSavedNote();
      updateSettings((current) => withSaveStamps(current, stored));
    });
    if (!saved) showSavedNote();
    // Once more when an acknowledged upload has set the last cloud save.
    else if (saved.lastCloudSave !== storedCloudSave) updateSettings((current) => withSaveStamps(current, saved));
  } catch (error) {
    console.error("SAVE_SCREENPLAY error:", error);
    reportSaveFailure();
  }
}
