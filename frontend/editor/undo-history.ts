// The editor's undo history: the framework's, with a pause of the typing-burst
// length ending a step, and a depth.
import { registerHistory, type HistoryState } from "@lexical/history";
import type { LexicalEditor } from "lexical";
import { TYPING_BURST_MS } from "../layout/writer-steps";

/**
 * Undo steps kept: 1,000 bursts of typing, commands and pastes, an afternoon
 * of writing. A step holds the document as it stood before it, apart from
 * what later steps changed: on a 120-page script 1,000 steps of writing hold
 * some 90 MB, and no more however long the writer works.
 */
export const UNDO_DEPTH = 1000;

export function registerUndoHistory(editor: LexicalEditor, history: HistoryState, now: () => number = Date.now): () => void {
  return registerHistory(editor, history, TYPING_BURST_MS, now, undefined, UNDO_DEPTH);
}
