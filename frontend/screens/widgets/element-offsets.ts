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

/**
 * The text runs that hold exactly the characters [start, end), split out of
 * their neighbours; null when the element's text is shorter.
 */
export function $splitOutRuns(element: ScreenplayElementNode, start: number, end: number): TextNode[] | null {
  if (end > element.getTextContentSize()) return null;
  const runs: TextNode[] = [];
  let position = 0;
  for (const child of element.getChildren()) {
    const size = sizeOf(child);
    const from = position;
    position += size;
    if (!$isTextNode(child) || from + size <= start || from >= end) continue;
    let run = child;
    const cutTo = Math.min(end, from + size) - from;
    const cutFrom = Math.max(start, from) - from;
    if (cutTo < size) [run] = run.splitText(cutTo);
    if (cutFrom > 0) run = run.splitText(cutFrom)[1];
    runs.push(run);
  }
  return runs.length > 0 ? runs : null;
}
