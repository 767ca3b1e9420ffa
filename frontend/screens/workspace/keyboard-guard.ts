// A field keeps the keyboard once the writer is in it. An editor update that
// changes the document puts the browser's selection back into the script,
// and with it the keyboard: a count, a save, the page flow, a replacement or
// a part of an import arriving while the writer types in the Find field
// would send the next keys, and Ctrl+A, into the script. While a field
// outside the editor has the focus, updates leave the page's selection alone.
import { mergeRegister } from "@lexical/utils";
import { $addUpdateTag, LineBreakNode, SKIP_DOM_SELECTION_TAG, TextNode, type Klass, type LexicalEditor, type LexicalNode } from "lexical";
import { DualDialogueNode, PageBreakNode, PageNode, ScreenplayElementNode } from "../../document";
import { registerEditTransform } from "../../editor/edit-transforms";

const NOT_TYPED_INTO = new Set(["button", "checkbox", "radio", "file", "submit", "reset", "image", "color", "range"]);

/** Whether the element takes typed text. */
export function isTextField(element: Element | null): boolean {
  if (element instanceof HTMLInputElement) return !NOT_TYPED_INTO.has(element.type);
  if (element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) return true;
  return element instanceof HTMLElement && element.isContentEditable;
}

/** A text field outside the editor has the keyboard. */
export function fieldHasKeyboard(editor: LexicalEditor): boolean {
  const active = document.activeElement;
  const root = editor.getRootElement();
  return isTextField(active) && !(root !== null && root.contains(active));
}

// Every update that changes the document changes a node of one of these.
const DOCUMENT_NODES: Klass<LexicalNode>[] = [TextNode, LineBreakNode, ScreenplayElementNode, PageNode, DualDialogueNode, PageBreakNode];

/** Keeps updates from taking the keyboard from a field; returns the removal. */
export function registerKeyboardGuard(editor: LexicalEditor): () => void {
  const guard = () => {
    if (fieldHasKeyboard(editor)) $addUpdateTag(SKIP_DOM_SELECTION_TAG);
  };
  return mergeRegister(...DOCUMENT_NODES.map((klass) => registerEditTransform(editor, klass, guard)));
}
