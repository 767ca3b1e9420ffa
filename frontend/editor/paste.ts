// Pasting: the editor's own clipboard format from any editor instance, or
// plain text cut into Enter presses and text. Rich text and files are not used.
import { $insertDataTransferForRichText } from "@lexical/clipboard";
import { $addUpdateTag, $getSelection, $isRangeSelection, type LexicalEditor } from "lexical";
import { cleanOutsideContent } from "../document/outside-content";
import { ARRIVAL_TAG, WHOLE_FILE_CHARACTERS } from "./arrival";

/** The format in which the editor copies its own nodes, tagged with the copying editor's name. */
export const EDITOR_CLIPBOARD_FORMAT = "application/x-lexical-editor";

/** The pieces of a pasted text: line feeds (with a carriage return before them) and tabs on their own. */
export function splitPastedText(text: string): string[] {
  const pieces = text.split(/(\r?\n|\t)/);
  if (pieces.length > 0 && pieces[pieces.length - 1] === "") pieces.pop();
  return pieces;
}

function onlyFormat(format: string, data: string): DataTransfer {
  return { getData: (type: string) => (type === format ? data : ""), types: [format] } as unknown as DataTransfer;
}

/**
 * The own format, tagged for this editor (another editor instance, a script
 * open earlier in this run, may have copied it) and with its styles cleaned;
 * null when the clipboard holds none that reads.
 */
function ownContent(clipboard: DataTransfer, namespace: string): string | null {
  const data = clipboard.getData(EDITOR_CLIPBOARD_FORMAT);
  if (!data) return null;
  try {
    const payload = JSON.parse(data) as { namespace?: unknown; nodes?: unknown };
    if (typeof payload !== "object" || payload === null || !Array.isArray(payload.nodes)) return null;
    // Any program can put this format on the clipboard.
    return JSON.stringify({ ...payload, namespace, nodes: cleanOutsideContent(payload.nodes) });
  } catch {
    return null;
  }
}

/** Inserts the clipboard at the range selection; nothing without one. */
export function $pasteClipboard(editor: LexicalEditor, clipboard: DataTransfer | null): void {
  const selection = $getSelection();
  if (clipboard === null || !$isRangeSelection(selection)) return;
  const own = ownContent(clipboard, editor._config.namespace);
  const text = clipboard.getData("text/plain") ?? "";
  // A whole file pasted is brought in, not written today.
  if (text.length >= WHOLE_FILE_CHARACTERS) $addUpdateTag(ARRIVAL_TAG);
  if (own !== null) {
    $insertDataTransferForRichText(onlyFormat(EDITOR_CLIPBOARD_FORMAT, own), selection, editor);
    return;
  }
  for (const piece of splitPastedText(text)) {
    // Each step leaves the caret where the next one continues.
    const current = $getSelection();
    if (!$isRangeSelection(current)) return;
    if (piece === "\n" || piece === "\r\n") current.insertParagraph();
    else if (piece !== "") current.insertText(piece);
  }
}

/** The clipboard of a paste event, whichever kind of event brought it. */
export function clipboardOf(event: Event): DataTransfer | null {
  if ("clipboardData" in event) return (event as ClipboardEvent).clipboardData ?? null;
  if ("dataTransfer" in event) return (event as InputEvent).dataTransfer ?? null;
  return null;
}
