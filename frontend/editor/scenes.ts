// Moving whole scenes and jumping to an element, for the scene list.
import { $getNodeByKey, $isElementNode, $isTextNode, type LexicalEditor, type LexicalNode, type NodeKey } from "lexical";
import { $isPageNode, $isScreenplayElementNode, type ScreenplayElementNode } from "../document";
import type { ReorderScenePayload } from "./commands";

function isSceneHeading(node: LexicalNode | null): node is ScreenplayElementNode {
  return $isScreenplayElementNode(node) && node.getElement() === "scene";
}

/** The node after this one in reading order: its next sibling, or the first node of a later page. */
function nextInReadingOrder(node: LexicalNode): LexicalNode | null {
  const next = node.getNextSibling();
  if (next !== null) return next;
  for (let page = node.getParent()?.getNextSibling() ?? null; $isPageNode(page); page = page.getNextSibling()) {
    const first = page.getFirstChild();
    if (first !== null) return first;
  }
  return null;
}

/** A scene heading and everything after it up to the next heading, across pages. */
export function $sceneNodes(heading: LexicalNode): LexicalNode[] {
  const nodes = [heading];
  for (let node = nextInReadingOrder(heading); node !== null && !isSceneHeading(node); node = nextInReadingOrder(node)) {
    nodes.push(node);
  }
  return nodes;
}

/** REORDER_SCENE: moves the scene of key1 before the heading key2, or after the end of its scene. */
export function $reorderScene({ key1, key2, isBefore }: ReorderScenePayload): void {
  const moving = $getNodeByKey(key1);
  const target = $getNodeByKey(key2);
  if (!isSceneHeading(moving) || !isSceneHeading(target) || moving.is(target)) return;
  const moved = $sceneNodes(moving);
  if (isBefore) {
    for (const node of moved) target.insertBefore(node);
    return;
  }
  const targetScene = $sceneNodes(target);
  let anchor = targetScene[targetScene.length - 1];
  for (const node of moved) {
    anchor.insertAfter(node);
    anchor = node;
  }
}

/** SCROLL_TO_NODE: brings the element into view, centred, and puts the caret at its start. */
export function $scrollToNode(editor: LexicalEditor, key: NodeKey): void {
  const node = $getNodeByKey(key);
  if (node === null) return;
  editor.getElementByKey(key)?.scrollIntoView?.({ behavior: "smooth", block: "center" });
  const firstRun = $isElementNode(node) ? node.getChildren().find($isTextNode) : undefined;
  if (firstRun) firstRun.select(0, 0);
  else if ($isElementNode(node)) node.select(0, 0);
}
