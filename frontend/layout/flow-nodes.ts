// The node kinds the page flow places on pages, and the few questions it asks
// of them.
import type { LexicalNode } from "lexical";
import type { ElementSettingsTable, PageSettings } from "../records";
import {
  $isDualDialogueNode,
  $isPageBreakNode,
  $isScreenplayElementNode,
  type DualDialogueNode,
  type PageBreakNode,
  type ScreenplayElementNode,
} from "../document";

/** The two settings records the layout reads. */
export interface FlowSettings {
  pages: PageSettings;
  elements: ElementSettingsTable;
}

export type FlowNode = ScreenplayElementNode | DualDialogueNode | PageBreakNode;

export function isFlowNode(node: LexicalNode | null | undefined): node is FlowNode {
  return $isScreenplayElementNode(node) || $isDualDialogueNode(node) || $isPageBreakNode(node);
}

export function isSpeech(node: LexicalNode | null | undefined): node is ScreenplayElementNode {
  return $isScreenplayElementNode(node) && node.getElement() === "dialogue";
}

export function isCue(node: LexicalNode | null | undefined): node is ScreenplayElementNode {
  return $isScreenplayElementNode(node) && node.getElement() === "character";
}

export function isSceneHeading(node: LexicalNode | null | undefined): node is ScreenplayElementNode {
  return $isScreenplayElementNode(node) && node.getElement() === "scene";
}

export function isTransition(node: LexicalNode | null | undefined): node is ScreenplayElementNode {
  return $isScreenplayElementNode(node) && node.getElement() === "transition";
}

export function isParenthetical(node: LexicalNode | null | undefined): node is ScreenplayElementNode {
  return $isScreenplayElementNode(node) && node.getElement() === "parenthetical";
}

/** Printed lines of a node on a page, its blank line above included. */
export function linesOf(node: LexicalNode): number {
  return isFlowNode(node) ? node.getLines() : 0;
}

export function marginLinesOf(node: LexicalNode): number {
  return isFlowNode(node) ? node.getMarginLines() : 0;
}
