// What a script without a stored document opens as, and reading the stored one.
import { $createTextNode, $getRoot, createEditor } from "lexical";
import { $createPageNode, $createScreenplayElementNode, ScreenplayNodes, cleanOutsideContent } from "../document";
import type { EditorStateJSON } from "../document/editor-state-json";
import { openScript } from "../library/scripts";

/** The start of every new screenplay: one page holding a `shot` "FADE IN:". Applies to an empty root only. */
export function createInitialDocument(): void {
  const root = $getRoot();
  if (!root.isEmpty()) return;
  const shot = $createScreenplayElementNode("shot");
  shot.append($createTextNode("FADE IN:"));
  root.append($createPageNode(1).append(shot));
}

/** The text that stands for "start from the initial document". */
export const INITIAL_DOCUMENT_TEXT = "{}";

// A document that parses as JSON but holds nodes the model cannot read would
// otherwise fail only when the editor is created, taking the editor view down.
function assertReadable(document: EditorStateJSON): void {
  if (!hasPages(document)) return;
  const probe = createEditor({
    nodes: [...ScreenplayNodes],
    onError: (error) => {
      throw error;
    },
  });
  probe.parseEditorState(JSON.stringify(document));
}

function hasPages(document: unknown): boolean {
  const pages = (document as { root?: { children?: unknown } }).root?.children;
  return Array.isArray(pages) && pages.length > 0;
}

/**
 * The open script's document as JSON text, or "{}" when there is no current
 * script or its document has no pages. Fails when the script file cannot be
 * read.
 */
export async function loadCurrentScript(): Promise<string> {
  try {
    const document = await openScript(null, assertReadable);
    // A script file may have come from the web service or another device.
    return hasPages(document) ? JSON.stringify(cleanOutsideContent(document)) : INITIAL_DOCUMENT_TEXT;
  } catch (error) {
    console.error("Error loading default screenplay:", error);
    throw error;
  }
}
