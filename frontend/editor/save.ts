// Saving the open script from the editor.
import type { LexicalEditor } from "lexical";
import { writeEditorStateJSON } from "../document";
import { saveScript } from "../library/scripts";
import type { ScriptSettings } from "../records/script-settings";
import type { NoSettings } from "../storage/session";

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
 * Writes the editor's document and the settings through the library, then
 * shows the note and hands the stamped settings on. A failed save is logged
 * and shows nothing.
 */
export async function saveScreenplay(
  editor: LexicalEditor,
  settings: ScriptSettings | NoSettings,
  updateSettings: (settings: ScriptSettings) => void,
): Promise<void> {
  try {
    const text = writeEditorStateJSON(editor.getEditorState());
    const saved = await saveScript(text, settings as ScriptSettings);
    showSavedNote();
    if (saved) updateSettings(saved);
  } catch (error) {
    console.error("SAVE_SCREENPLAY error:", error);
  }
}
