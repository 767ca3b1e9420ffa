// Moving many children at once.
import type { ElementNode, LexicalNode } from "lexical";

/**
 * Appends the nodes to the parent in order. One splice, not `append(...nodes)`:
 * an argument list of a hundred thousand runs (one long emphasised line)
 * overflows the call stack.
 */
export function appendAll<T extends ElementNode>(parent: T, nodes: readonly LexicalNode[]): T {
  return parent.splice(parent.getChildrenSize(), 0, nodes as LexicalNode[]);
}
