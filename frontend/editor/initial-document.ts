// What a script without a stored document opens as, and reading the stored one.
import { $getRoot, $parseSerializedNode } from "lexical";
import { initialDocumentJSON } from "../document/initial-document";
import { openScript } from "../library/scripts";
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

/**
 * The open script's document as an editor state, or "{}" when there is no
 * current script or its document has no pages. Fails when the script file
 * cannot be read.
 */
export async function loadCurrentScript(): Promise<InitialDocument> {
  let state: InitialDocument | null = null;
  try {
    // A script file may have come from the web service or another device.
    await openScript(null, (document) => {
      state = openingOf(document);
    });
    return state ?? INITIAL_DOCUMENT_TEXT;
  } catch (error) {
    console.error("Error loading default screenplay:", error);
    throw error;
  }
}
