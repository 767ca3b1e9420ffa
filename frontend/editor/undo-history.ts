// The editor's undo history: the framework's, with a pause of the typing-burst
// length ending a step, and a depth.
import { registerHistory, type HistoryState } from "@lexical/history";
import type { LexicalEditor } from "lexical";
import { TYPING_BURST_MS } from "../layout/writer-steps";

/**
 * Undo steps kept: 500 bursts of typing, commands and pastes, some
 * thousands of keys, an afternoon's pages. A step holds the document as it
 * stood before it, apart from what later steps changed: on the 120-page
 * script about a third of a megabyte of the web process, so the whole
 * history stays near 170 MB however long the writer works.
 */
export const UNDO_DEPTH = 500;

export function registerUndoHistory(editor: LexicalEditor, history: HistoryState, now: () => number = Date.now): () => void {
  return registerHistory(editor, history, TYPING_BURST_MS, now, undefined, UNDO_DEPTH);
}
