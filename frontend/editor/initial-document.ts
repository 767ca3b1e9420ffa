// What a script without a stored document opens as, and reading the stored one.
import { $getRoot, $parseSerializedNode } from "lexical";
import type { EditorStateJSON } from "../document/editor-state-json";
import { initialDocumentJSON } from "../document/initial-document";
import { restoreMissingScript } from "../cloud/sync";
import { holdSavesUntilWritten, openScript } from "../library/scripts";
import type { ScriptSettings } from "../records/script-settings";
import { MissingScriptError } from "../storage/script-file";
import { isNeverSavedScreenplay, isScriptSettings, loadScriptSettings, settingsKey } from "../storage/session";
import { SettingsStore, storeGet } from "../storage/stores";
import { INITIAL_DOCUMENT_TEXT, openingOf, type InitialDocument } from "./openable-document";

export {
  INITIAL_DOCUMENT_TEXT,
  checkOpenableDocument,
  isOpenedInParts,
  type InitialDocument,
  type OpenedInParts,
} from "./openable-document";

/** The start of every new screenplay: one page holding a `shot` "FADE IN:". Applies to an empty root only. */
export function createInitialDocument(): void {
  const root = $getRoot();
  if (!root.isEmpty()) return;
  for (const page of initialDocumentJSON().root.children) root.append($parseSerializedNode(page));
}

/** What the writer is told when a draft's file had gone and the service's copy opened in its place. */
export const RESTORED_SCRIPT_TEXT =
  "The file of this draft was missing from this computer, so the copy kept in the cloud was opened in its place.";

/**
 * A draft whose file has gone: the service's copy when it holds one (given
 * with its settings to `onRestored`), or the blank that opens instead. Either
 * is held back from saving until the writer writes in it, so nothing goes
 * over another copy unasked. A new screenplay has no file yet: no fault.
 */
async function openInPlaceOfLost(
  scriptId: string,
  check: (document: EditorStateJSON) => void,
  onRestored?: (settings: ScriptSettings) => void,
): Promise<boolean> {
  if (isNeverSavedScreenplay(await storeGet<ScriptSettings>(SettingsStore, settingsKey(scriptId)))) return false;
  if (await restoreMissingScript(scriptId)) {
    const document = await openScript(scriptId, check);
    holdSavesUntilWritten(scriptId, document);
    const settings = await loadScriptSettings(scriptId);
    if (isScriptSettings(settings)) onRestored?.(settings);
    return true;
  }
  holdSavesUntilWritten(scriptId, initialDocumentJSON());
  return false;
}

/**
 * The open script's document as an editor state, or "{}" when there is no
 * current script or its document has no pages. Fails when the script file
 * cannot be read and the service holds no copy in its place.
 */
export async function loadCurrentScript(onRestored?: (settings: ScriptSettings) => void): Promise<InitialDocument> {
  let state: InitialDocument | null = null;
  const check = (document: EditorStateJSON) => {
    state = openingOf(document);
  };
  try {
    // A script file may have come from the web service or another device.
    await openScript(null, check);
    return state ?? INITIAL_DOCUMENT_TEXT;
  } catch (error) {
    if (error instanceof MissingScriptError && (await openInPlaceOfLost(error.scriptId, check, onRestored))) {
      return state ?? INITIAL_DOCUMENT_TEXT;
    }
    console.error("Error loading default screenplay:", error);
    throw error;
  }
}
