// What the selection touches, as the workspace and its widgets see it.
import { $isNodeSelection, $isRangeSelection, $isRootNode, type BaseSelection, type LexicalNode } from "lexical";
import { $isDualDialogueNode, $isScreenplayElementNode } from "../../document";
import { isFlowNode, type FlowNode } from "../../layout/flow-nodes";

/** A node the workspace can mark active: an element or one of the two blocks, as the page flow places them. */
export type WorkspaceNode = FlowNode;

/** The node itself or its nearest ancestor that is a workspace node; none at the root. */
export function $workspaceNodeOf(node: LexicalNode | null): WorkspaceNode | null {
  for (let current = node; current !== null && !$isRootNode(current); current = current.getParent()) {
    if (isFlowNode(current)) return current;
  }
  return null;
}

/** The name the element bar shows for a node: its element type, or the block's kind. */
export function nodeElementName(node: WorkspaceNode): string {
  if ($isScreenplayElementNode(node)) return node.getElement();
  return $isDualDialogueNode(node) ? "dual_dialogue" : "page_break";
}

/**
 * The active node and the selected nodes, in document order. A text run
 * counts as its element, so a range from one cue's text to a later speech's
 * text lists every element it crosses, the first and last included.
 */
export function getSelectedElements(selection: BaseSelection | null): [WorkspaceNode | null, WorkspaceNode[]] {
  if (selection === null) return [null, []];
  let active: WorkspaceNode | null = null;
  if ($isRangeSelection(selection)) active = $workspaceNodeOf(selection.focus.getNode());
  else if ($isNodeSelection(selection)) active = $workspaceNodeOf(selection.getNodes()[0] ?? null);

  const seen = new Set<string>();
  const selected: WorkspaceNode[] = [];
  for (const node of selection.getNodes()) {
    const owner = $workspaceNodeOf(node);
    if (owner && !seen.has(owner.getKey())) {
      seen.add(owner.getKey());
      selected.push(owner);
    }
  }
  selected.sort((a, b) => (a.is(b) ? 0 : a.isBefore(b) ? -1 : 1));
  return [active, selected];
}
