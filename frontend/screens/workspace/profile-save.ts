// Leaving the editor for the library through the profile button.
import type { LexicalEditor } from "lexical";
import { writeEditorStateJSON } from "../../document";
import { saveScript } from "../../library/scripts";
import type { ScriptSettings } from "../../records/script-settings";
import type { UserRecord } from "../../records/user-record";
import { isScriptSettings, saveUserRecord } from "../../storage/session";
import type { OpenScriptSettings, RecordUpdate } from "../settings-context";
import { $pageCount } from "./document-lists";
import { whenDocumentComplete } from "../../editor/open-in-parts";
import { markStored, reportSaveFailure } from "../../editor/save";

/** The library shows this long after the save has finished. */
export const LEAVE_AFTER_SAVE_MS = 200;

export interface LeaveContext {
  s: OpenScriptSettings;
  gs: UserRecord;
  updateS: RecordUpdate<OpenScriptSettings>;
  updateGS: RecordUpdate<UserRecord>;
}

/** The settings to save with the page count of the document as it stands. */
export function withPageCount(editor: LexicalEditor, s: OpenScriptSettings): OpenScriptSettings {
  if (!isScriptSettings(s)) return s;
  const pageCount = editor.getEditorState().read(() => $pageCount(s.pages.linesPerPage));
  return { ...s, pageCount };
}

/**
 * Saves the script, then switches the user's view to the library and stores
 * that with an upload. The library shows once the save is stored; its upload
 * goes on meanwhile. A save that raises leaves the editor open and is told
 * to the writer. A script still opening is saved, and left, once it is whole.
 * The answer says whether the editor is being left.
 */
export async function saveAndLeave(editor: LexicalEditor, { s, gs, updateS, updateGS }: LeaveContext): Promise<boolean> {
  try {
    await whenDocumentComplete(editor);
    let stored = () => {};
    const storedLocally = new Promise<void>((resolve) => (stored = resolve));
    const state = editor.getEditorState();
    const saving = saveScript(writeEditorStateJSON(state), withPageCount(editor, s) as ScriptSettings, (settings) => {
      markStored(editor, state);
      updateS(settings);
      stored();
    });
    saving.then(stored, () => {});
    await Promise.race([storedLocally, saving]);
    // A failure after the save was stored is the upload's: logged, not the writer's.
    saving.catch((error: unknown) => console.error("Error uploading the script:", error));
  } catch (error) {
    console.error("Error saving before leaving the editor:", error);
    reportSaveFailure();
    return false;
  }
  setTimeout(() => {
    const record: UserRecord = { ...gs, appView: "profile" };
    updateGS(record);
    saveUserRecord(record, true).catch((error) => console.error("Error storing the user record:", error));
  }, LEAVE_AFTER_SAVE_MS);
  return true;
}
