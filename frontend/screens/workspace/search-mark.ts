// The current find hit as the page shows it: a highlight laid over the drawn
// text, never a format of the text. A search then changes nothing of the
// script, so there is nothing to save, undo, export or synchronise, and no
// editor update that could take the keyboard from the Find field.
import { $getNodeByKey, $isLineBreakNode, $isTextNode, type LexicalEditor, type NodeKey } from "lexical";
import { $isScreenplayElementNode } from "../../document";

export const HIT_HIGHLIGHT = "search-hit";

export interface ShownHit {
  editor: LexicalEditor;
  /** The screenplay element that holds the hit. */
  key: NodeKey;
  index: number;
  length: number;
  range: Range;
}

let shown: ShownHit | null = null;

interface HighlightRegistry {
  set(name: string, highlight: unknown): void;
  delete(name: string): void;
}

/** The web view's highlight registry; absent where the page cannot draw one (jsdom). */
function registry(): { highlights: HighlightRegistry; Highlight: new (...ranges: Range[]) => unknown } | null {
  const css = (globalThis as { CSS?: { highlights?: HighlightRegistry } }).CSS;
  const Highlight = (globalThis as { Highlight?: new (...ranges: Range[]) => unknown }).Highlight;
  if (!css?.highlights || typeof Highlight !== "function") return null;
  return { highlights: css.highlights, Highlight };
}

function firstTextNode(node: Node | null): Text | null {
  if (node === null) return null;
  if (node.nodeType === Node.TEXT_NODE) return node as Text;
  for (let child = node.firstChild; child !== null; child = child.nextSibling) {
    const found = firstTextNode(child);
    if (found) return found;
  }
  return null;
}

/**
 * The drawn range of the characters [index, index + length) of the element,
 * a line break counting as one; null when the element or its text is not
 * drawn as the document holds it.
 */
export function hitRange(editor: LexicalEditor, key: NodeKey, index: number, length: number): Range | null {
  return editor.getEditorState().read(() => {
    const element = $getNodeByKey(key);
    if (!$isScreenplayElementNode(element) || length <= 0) return null;
    const end = index + length;
    let start: [Text, number] | null = null;
    let finish: [Text, number] | null = null;
    let position = 0;
    for (const child of element.getChildren()) {
      const size = $isTextNode(child) ? child.getTextContentSize() : $isLineBreakNode(child) ? 1 : 0;
      if ($isTextNode(child)) {
        const text = firstTextNode(editor.getElementByKey(child.getKey()));
        if (text !== null && text.length === size) {
          if (start === null && index >= position && index < position + size) start = [text, index - position];
          if (finish === null && end > position && end <= position + size) finish = [text, end - position];
        }
      }
      position += size;
    }
    if (start === null || finish === null) return null;
    const range = document.createRange();
    range.setStart(...start);
    range.setEnd(...finish);
    return range;
  });
}

/** Draws the hit as the current one, in place of any other; false when it could not be placed. */
export function showHit(editor: LexicalEditor, key: NodeKey, index: number, length: number): boolean {
  clearSearchHighlights();
  const range = hitRange(editor, key, index, length);
  if (range === null) return false;
  shown = { editor, key, index, length, range };
  const page = registry();
  page?.highlights.set(HIT_HIGHLIGHT, new page.Highlight(range));
  return true;
}

/** The hit drawn now, if any. */
export function shownHit(): ShownHit | null {
  return shown;
}

/** Removes the drawn hit. The document is not touched. */
export function clearSearchHighlights(): void {
  shown = null;
  registry()?.highlights.delete(HIT_HIGHLIGHT);
}

/** The hit goes when the element that holds it changes: its text no longer stands where it was drawn. */
export function clearHitOfChangedElements(editor: LexicalEditor, changed: ReadonlyMap<NodeKey, unknown>): void {
  if (shown !== null && shown.editor === editor && changed.has(shown.key)) clearSearchHighlights();
}
