// The editor's undo history: the framework's, with a pause of the typing-burst
// length ending a step, and a depth.
import { registerHistory, type HistoryState } from "@lexical/history";
import type { LexicalEditor } from "lexical";
import { TYPING_BURST_MS } from "../layout/writer-steps";

/**
 * Undo steps kept: 500 bursts of typing, commands and pastes, more than a
 * long afternoon's writing takes back step by step. A step holds the
 * document as it stood before it (apart from what later steps changed), so
 * the history's memory stays bounded however long the writer works.
 */
export const UNDO_DEPTH = 500;

export function registerUndoHistory(editor: LexicalEditor, history: HistoryState, now: () => number = Date.now): () => void {
  return registerHistory(editor, history, TYPING_BURST_MS, now, undefined, UNDO_DEPTH);
}
