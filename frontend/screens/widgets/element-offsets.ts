// Positions inside one screenplay element, counted over its text: a text run
// counts its characters, a line break one.
import { $isLineBreakNode, $isTextNode, type LexicalNode, type PointType, type TextNode } from "lexical";
import type { ScreenplayElementNode } from "../../document";

function sizeOf(node: LexicalNode): number {
  if ($isTextNode(node)) return node.getTextContentSize();
  return $isLineBreakNode(node) ? 1 : 0;
}

/** The point's position in the element's text, or null when the point is not inside the element. */
export function $offsetInElement(element: ScreenplayElementNode, point: PointType): number | null {
  const node = point.getNode();
  if (node.is(element)) {
    return element
      .getChildren()
      .slice(0, point.offset)
      .reduce((sum, child) => sum + sizeOf(child), 0);
  }
  let position = 0;
  for (const child of element.getChildren()) {
    if (child.is(node)) return position + ($isTextNode(child) ? point.offset : 0);
    position += sizeOf(child);
  }
  return null;
}

/** The text run and offset in it at the position; a position past the end stands at the end of the last run. */
export function $runAt(element: ScreenplayElementNode, offset: number): [TextNode, number] | null {
  let position = 0;
  let last: [TextNode, number] | null = null;
  for (const child of element.getChildren()) {
    const size = sizeOf(child);
    if ($isTextNode(child)) {
      if (offset <= position + size) return [child, Math.max(0, offset - position)];
      last = [child, size];
    }
    position += size;
  }
  return last;
}
