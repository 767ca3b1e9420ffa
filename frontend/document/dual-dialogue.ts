// Turning a run of speech elements into a dual dialogue block and back.
import {
  $createLineBreakNode,
  $createNodeSelection,
  $createTextNode,
  $getSelection,
  $isElementNode,
  $setSelection,
  COMMAND_PRIORITY_LOW,
  createCommand,
  type LexicalCommand,
  type LexicalEditor,
  type LexicalNode,
} from "lexical";
import { isPlainRecord } from "../records/deep";
import { appendAll } from "./children";
import { piecesFromNodes, piecesHtml } from "./display-html";
import { $createDualDialogueNode, $isDualDialogueNode, type DualDialogueNode } from "./dual-dialogue-node";
import type { SerializedScreenplayElement } from "./editor-state-json";
import { $isScreenplayElementNode, ScreenplayElementNode } from "./screenplay-element-node";

export const TOGGLE_DUAL_DIALOGUE: LexicalCommand<void> = createCommand("TOGGLE_DUAL_DIALOGUE");

function isType(node: LexicalNode | undefined, ...types: string[]): node is ScreenplayElementNode {
  return $isScreenplayElementNode(node) && types.includes(node.getElement());
}

/** Whether the list reads: cue, speech elements, cue, one or more speech elements (or is one block). */
export function isDualDialogueRun(nodes: readonly LexicalNode[]): boolean {
  if (nodes.length === 1 && $isDualDialogueNode(nodes[0])) return true;
  if (!isType(nodes[0], "character")) return false;
  let at = 1;
  while (at < nodes.length && !isType(nodes[at], "character")) {
    if (!isType(nodes[at], "parenthetical", "dialogue")) return false;
    at++;
  }
  if (!isType(nodes[at], "character") || at + 1 >= nodes.length) return false;
  for (at++; at < nodes.length; at++) {
    if (!isType(nodes[at], "parenthetical", "dialogue")) return false;
  }
  return true;
}

/**
 * Appends the second element's children to the first and removes the second
 * from the document; two halves of one split speech become whole again.
 */
export function mergeSplitDialogue(first: ScreenplayElementNode, second: ScreenplayElementNode): ScreenplayElementNode {
  $appendPiece(first, second);
  if (first.getStyles().split === "pre" && second.getStyles().split === "post") first.setIsSplit(false);
  second.remove();
  return first;
}

/**
 * Appends the children of the piece that follows an element, with the line
 * break that a cut there took out: the two are as they were before the cut.
 */
export function $appendPiece(first: ScreenplayElementNode, second: ScreenplayElementNode): void {
  const children = second.getChildren();
  appendAll(first, second.getStyles().breakBefore === true ? [$createLineBreakNode(), ...children] : children);
}

/** The element's JSON with its children, as a block keeps it. */
export function elementJSONWithChildren(element: ScreenplayElementNode): SerializedScreenplayElement {
  const json = element.exportJSON() as unknown as SerializedScreenplayElement;
  json.children = element.getChildren().map((child) => child.exportJSON()) as SerializedScreenplayElement["children"];
  return json;
}

/** The display HTML of an element's children. */
export function elementHtml(element: ScreenplayElementNode): string {
  return piecesHtml(piecesFromNodes(element.getChildren()));
}

/** A new block of the elements; merged dialogue halves are taken out of the list. */
export function buildDualDialogue(elements: ScreenplayElementNode[]): DualDialogueNode {
  for (let at = 0; at + 1 < elements.length; at++) {
    if (elements[at].getElement() === "dialogue" && elements[at + 1].getElement() === "dialogue") {
      mergeSplitDialogue(elements[at], elements[at + 1]);
      elements.splice(at + 1, 1);
    }
  }
  const display = elements.map((element) => ({ element: element.getElement(), html: elementHtml(element) }));
  const json = elements.map(elementJSONWithChildren);
  return $createDualDialogueNode(1, display, json);
}

/** Builds a block from a dual dialogue run and puts it where the run stood. */
export function $replaceRunWithDualDialogue(run: readonly ScreenplayElementNode[]): DualDialogueNode {
  const elements = [...run];
  const block = buildDualDialogue(elements);
  run[0].insertBefore(block);
  for (const element of elements) element.remove();
  return block;
}

/** The block's speech elements rebuilt from their JSON, not yet in the document. */
export function unpackDualDialogue(block: DualDialogueNode): ScreenplayElementNode[] {
  return block.getScreenplayElementsJSON().map((json) => {
    const element = ScreenplayElementNode.importJSON(json as unknown as Record<string, unknown>);
    const children = Array.isArray(json.children) ? json.children : [];
    for (const child of children) {
      if (!isPlainRecord(child)) continue;
      element.append(child.type === "linebreak" ? $createLineBreakNode() : $createTextNode().updateFromJSON(child as never));
    }
    return element;
  });
}

function inDocumentOrder(nodes: LexicalNode[]): LexicalNode[] {
  return [...nodes].sort((a, b) => (a.is(b) ? 0 : a.isBefore(b) ? -1 : 1));
}

/** The screenplay elements a selection touches, once each, in document order. */
function selectedElements(nodes: LexicalNode[]): ScreenplayElementNode[] {
  const seen = new Set<string>();
  const elements: ScreenplayElementNode[] = [];
  for (const node of inDocumentOrder(nodes)) {
    const element = $isScreenplayElementNode(node) ? node : (node.getParents().find($isScreenplayElementNode) as ScreenplayElementNode | undefined);
    if (element && !seen.has(element.getKey())) {
      seen.add(element.getKey());
      elements.push(element);
    }
  }
  return elements;
}

/** Packs the selected run into a block, or unpacks a selected block. */
export function $toggleDualDialogue(): void {
  const selection = $getSelection();
  if (selection === null) return;
  const nodes = selection.getNodes();
  if (nodes.length === 1 && $isDualDialogueNode(nodes[0])) {
    const block = nodes[0];
    for (const element of unpackDualDialogue(block)) block.insertBefore(element);
    block.remove();
    return;
  }
  const run = selectedElements(nodes);
  if (!isDualDialogueRun(run)) return;
  const block = $replaceRunWithDualDialogue(run);
  const next = block.getNextSibling();
  if ($isElementNode(next)) {
    next.selectStart();
  } else {
    const blockSelection = $createNodeSelection();
    blockSelection.add(block.getKey());
    $setSelection(blockSelection);
  }
}

/** Handles TOGGLE_DUAL_DIALOGUE; reports it unhandled so others may act too. */
export function registerDualDialogueToggle(editor: LexicalEditor): () => void {
  return editor.registerCommand(
    TOGGLE_DUAL_DIALOGUE,
    () => {
      $toggleDualDialogue();
      return false;
    },
    COMMAND_PRIORITY_LOW,
  );
}
