// Repairs that keep the tree in its shape: runs inside elements, elements and
// blocks inside pages, no control characters inside runs.
import { $createLineBreakNode, $getSelection, $isRangeSelection, type LexicalNode, type TextNode } from "lexical";
import { $createPageNode, $createScreenplayElementNode, appendAll, type PageNode, type ScreenplayElementNode } from "../document";
import type { ScreenplayElementName } from "../records";
import { isFlowNode } from "./flow-nodes";

/** Puts a new element of the type in the node's place, holding the node. */
export function wrapInElement(node: LexicalNode, type: ScreenplayElementName): ScreenplayElementNode {
  const element = $createScreenplayElementNode(type);
  node.insertBefore(element);
  element.append(node);
  return element;
}

/** Gathers the node and the unbroken run of elements and blocks around it into a new page. */
export function wrapInNewPage(node: LexicalNode, number: number): PageNode {
  let first = node;
  for (let prev = first.getPreviousSibling(); isFlowNode(prev); prev = prev.getPreviousSibling()) first = prev;
  const run: LexicalNode[] = [];
  for (let at: LexicalNode | null = first; at !== null && (at === node || isFlowNode(at)); at = at.getNextSibling()) {
    run.push(at);
  }
  const page = $createPageNode(number);
  first.insertBefore(page);
  appendAll(page, run);
  return page;
}

/** Removes one character, keeping a caret behind it on the same character. */
function dropCharacter(run: TextNode, index: number): void {
  run.spliceText(index, 1, "");
  const selection = $getSelection();
  if (!$isRangeSelection(selection)) return;
  const key = run.getKey();
  for (const point of [selection.anchor, selection.focus]) {
    if (point.key === key && point.type === "text" && point.offset > index) point.set(key, point.offset - 1, "text");
  }
}

/**
 * Drops the run's first tab and turns its first carriage return or line feed
 * into a line break. Returns the run now standing in the old one's place; the
 * rest is handled when the transform runs again.
 */
export function splitControlCharacters(run: TextNode): TextNode {
  const tab = run.getTextContent().indexOf("\t");
  if (tab >= 0) dropCharacter(run, tab);

  const text = run.getTextContent();
  const at = text.search(/[\r\n]/);
  if (at < 0) return run;
  if (at === 0) {
    run.insertBefore($createLineBreakNode());
    dropCharacter(run, 0);
    return run;
  }
  if (at === text.length - 1) {
    dropCharacter(run, at);
    run.insertAfter($createLineBreakNode());
    return run;
  }
  const [first, second] = run.splitText(at);
  first.insertAfter($createLineBreakNode());
  dropCharacter(second, 0);
  return first;
}
