// The scene list's texts and the scene the caret is in.
import { $getNodeByKey, type LexicalNode, type NodeKey } from "lexical";
import { $isPageNode, $isScreenplayElementNode } from "../../document";

const HEADING_LIMIT = 36;

/** "3. INT. HALL - DAY"; a heading too long for the panel is cut and ends in "...". */
export function sceneItemText(position: number, heading: string): string {
  const shown = heading.length > HEADING_LIMIT ? `${heading.slice(0, HEADING_LIMIT - 1).trim()}...` : heading;
  return `${position}. ${shown}`;
}

function isSceneHeading(node: LexicalNode | null): boolean {
  return $isScreenplayElementNode(node) && node.getElement() === "scene";
}

/** The node before this one in reading order, looking back into earlier pages; null past the first page or at an empty page. */
function previousInReadingOrder(node: LexicalNode): LexicalNode | null {
  const previous = node.getPreviousSibling();
  if (previous !== null) return previous;
  const page = node.getParent();
  if (!$isPageNode(page)) return null;
  const previousPage = page.getPreviousSibling();
  return $isPageNode(previousPage) ? previousPage.getLastChild() : null;
}

/** The key of the scene heading at or above the active node, or null. Read inside an editor state. */
export function $activeSceneKey(activeKey: NodeKey | null): NodeKey | null {
  let node = activeKey === null ? null : $getNodeByKey(activeKey);
  while (node !== null && !isSceneHeading(node)) node = previousInReadingOrder(node);
  return node === null ? null : node.getKey();
}
