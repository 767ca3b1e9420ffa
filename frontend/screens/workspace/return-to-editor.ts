// Sending the keyboard back to the script after a control or a dialog had it,
// so that the writer's next key lands where the caret was left.
import { $getSelection, type LexicalEditor } from "lexical";

/** Focuses the editor at its own caret; nothing when it already has the keyboard or is gone. */
export function returnToEditor(editor: LexicalEditor): void {
  const root = editor.getRootElement();
  if (root === null || !root.isConnected || root.contains(document.activeElement)) return;
  const hasCaret = editor.getEditorState().read(() => $getSelection() !== null);
  // Without a caret of its own the framework would put one at the end of the
  // script and scroll there; the page keeps its place instead.
  if (hasCaret) editor.focus(undefined, { defaultSelection: "rootStart" });
  else root.focus({ preventScroll: true });
}
