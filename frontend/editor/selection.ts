// Finding things from the selection, and replacing text inside one element.
import {
  $createTextNode,
  $getRoot,
  $isLineBreakNode,
  $isRootNode,
  $isTextNode,
  type LexicalNode,
  type NodeSelection,
  type RangeSelection,
  type TextNode,
} from "lexical";
import { $isPageNode, $isScreenplayElementNode, type ScreenplayElementNode } from "../document";

/** The screenplay element that holds the selection's focus, or null. */
export function elementOfFocus(selection: RangeSelection): ScreenplayElementNode | null {
  for (let node: LexicalNode | null = selection.focus.getNode(); node !== null; node = node.getParent()) {
    if ($isRootNode(node) || $isRootNode(node.getParent())) return null;
    if ($isScreenplayElementNode(node)) return node;
  }
  return null;
}

/**
 * The nodes of a node selection in document order. The selection keeps them
 * in the order they were picked (Shift+click), which is not where they stand.
 */
export function $selectedNodesInOrder(selection: NodeSelection): LexicalNode[] {
  return [...selection.getNodes()].sort((a, b) => (a.is(b) ? 0 : a.isBefore(b) ? -1 : 1));
}

/** Whether a collapsed caret stands at offset 0 of the document's very first line. */
export function $isAtDocumentStart(selection: RangeSelection): boolean {
  if (!selection.isCollapsed() || selection.anchor.offset !== 0) return false;
  const firstPage = $getRoot().getFirstChild();
  for (let node: LexicalNode | null = selection.anchor.getNode(); node !== null; node = node.getParent()) {
    if ($isPageNode(node)) return node.is(firstPage);
    if (node.getPreviousSibling() !== null) return false;
  }
  return false;
}

// Case-blind comparison one UTF-16 unit at a time, so positions in the
// element's text stay positions in its runs even where upper-casing would
// change a text's length.
function indexIgnoringCase(text: string, search: string): number {
  const same = (a: string, b: string) => a === b || a.toUpperCase() === b.toUpperCase();
  for (let i = 0; i + search.length <= text.length; i++) {
    let j = 0;
    while (j < search.length && same(text[i + j], search[j])) j++;
    if (j === search.length) return i;
  }
  return -1;
}

function childLength(node: LexicalNode): number {
  if ($isTextNode(node)) return node.getTextContentSize();
  if ($isLineBreakNode(node)) return 1;
  return 0;
}

/**
 * Replaces the first occurrence of `oldText` in the element's text, compared
 * without regard to case, by `newText`, which takes the format of the run
 * where the occurrence starts. A line break counts as one character.
 */
export function replaceInElement(element: ScreenplayElementNode, oldText: string, newText: string): void {
  if (oldText === "") return;
  const start = indexIgnoringCase(element.getTextContent(), oldText);
  if (start < 0) return;
  $replaceTextRange(element, start, start + oldText.length, newText);
}

/**
 * Replaces the characters [start, end) of the element's text by `newText`,
 * which takes the format of the run where the range starts. A line break
 * counts as one character.
 */
export function $replaceTextRange(element: ScreenplayElementNode, start: number, end: number, newText: string): void {
  let position = 0;
  let first: TextNode | null = null;
  for (const child of element.getChildren()) {
    const from = position;
    const to = position + childLength(child);
    position = to;
    if (to <= start || from >= end) continue;
    const cutFrom = Math.max(start, from) - from;
    const cutTo = Math.min(end, to) - from;
    if (first === null) {
      if ($isTextNode(child)) {
        child.spliceText(cutFrom, cutTo - cutFrom, newText);
        first = child;
      } else {
        // The range begins with a line break: the new text stands in its place.
        const run = $createTextNode(newText);
        child.replace(run);
        first = run;
      }
    } else if ($isTextNode(child) && cutTo < child.getTextContentSize()) {
      child.spliceText(0, cutTo, "");
    } else {
      child.remove();
    }
  }
}
