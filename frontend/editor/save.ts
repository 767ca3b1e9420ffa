// Saving the open script from the editor.
import type { EditorState, LexicalEditor } from "lexical";
import { writeEditorStateJSON } from "../document";
import { saveScript } from "../library/scripts";
import type { ScriptSettings } from "../records/script-settings";
import type { OpenScriptSettings, RecordUpdate } from "../screens/settings-context";
import { isScriptSettings, type NoSettings } from "../storage/session";
import { OPENING_TAG, whenDocumentComplete } from "./open-in-parts";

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

// What each editor last stored (or opened with): what a close must not lose
// is whatever differs from it.
const storedStates = new WeakMap<LexicalEditor, EditorState>();

/** Notes the state a save stored, or the one the editor opened with. */
export function markStored(editor: LexicalEditor, state: EditorState = editor.getEditorState()): void {
  storedStates.set(editor, state);
}

/**
 * Follows what the editor opened with: its first state, and the pages of a
 * long script that come in after it unless the writer edited in between.
 * Gives the function that stops following.
 */
export function followOpening(editor: LexicalEditor): () => void {
  if (!storedStates.has(editor)) markStored(editor);
  return editor.registerUpdateListener(({ editorState, prevEditorState, tags }) => {
    if (tags.has(OPENING_TAG) && storedStates.get(editor) === prevEditorState) markStored(editor, editorState);
  });
}

export function hasUnsavedChanges(editor: LexicalEditor): boolean {
  return storedStates.get(editor) !== editor.getEditorState();
}

/**
 * Writes the editor's document and the settings through the library, then
 * shows the note and stamps the open settings as soon as the save is stored
 * (an upload goes on after it). A failed save is logged and told to the
 * writer. A save asked for while a long script is still opening waits for
 * the whole script. The answer comes once the save is stored here (true) or
 * has failed (false); an upload does not hold it back.
 */
export function saveScreenplay(
  editor: LexicalEditor,
  settings: ScriptSettings | NoSettings,
  updateSettings: RecordUpdate<OpenScriptSettings>,
): Promise<boolean> {
  // A locked draft is read-only: nothing of it is saved or stamped.
  if (isScriptSettings(settings) && settings.locked === true) return Promise.resolve(true);
  return new Promise((resolve) => {
    void (async () => {
      try {
        await whenDocumentComplete(editor);
        const state = editor.getEditorState();
        const text = writeEditorStateJSON(state);
        let storedCloudSave: string | null = null;
        const saved = await saveScript(text, settings as ScriptSettings, (stored) => {
          storedCloudSave = stored.lastCloudSave;
          markStored(editor, state);
          showSavedNote();
          updateSettings((current) => withSaveStamps(current, stored));
          resolve(true);
        });
        if (!saved) showSavedNote();
        // Once more when an acknowledged upload has set the last cloud save.
        else if (saved.lastCloudSave !== storedCloudSave) updateSettings((current) => withSaveStamps(current, saved));
        resolve(true);
      } catch (error) {
        console.error("SAVE_SCREENPLAY error:", error);
        reportSaveFailure();
        resolve(false);
      }
    })();
  });
}
