// Finding and colouring a character's lines in the document.
import { $patchStyleText } from "@lexical/selection";
import { $dfs } from "@lexical/utils";
import {
  $createNodeSelection,
  $createRangeSelection,
  $getRoot,
  $getSelection,
  $isElementNode,
  $isNodeSelection,
  $isRangeSelection,
  $isTextNode,
  $setSelection,
  type LexicalEditor,
  type LexicalNode,
} from "lexical";
import {
  $isDualDialogueNode,
  $isScreenplayElementNode,
  piecesFromHtml,
  type DualDialogueNode,
  type ScreenplayElementNode,
} from "../../document";
import { colorOrFirst } from "../../records/theme-tables";
import { stripParentheticals } from "../../storage/util";

/** The highlight colours in the order the widgets offer them. */
export const HIGHLIGHT_COLORS = ["magenta", "blue", "yellow", "green", "brown", "gray"] as const;
export type HighlightColor = (typeof HIGHLIGHT_COLORS)[number];

export type OccurrenceDirection = "next" | "prev";

/** The name a cue or speech line stands for when compared with a character's name. */
export function cueName(text: string): string {
  return stripParentheticals(text.toUpperCase());
}

function isCue(node: LexicalNode | null | undefined): node is ScreenplayElementNode {
  return $isScreenplayElementNode(node) && node.getElement() === "character";
}

/** Any element of the block, read from its stored display HTML as plain text. */
function dualDialogueSays(block: DualDialogueNode, name: string): boolean {
  return block.getScreenplayElements().some((entry) => {
    const text = piecesFromHtml(entry.html)
      .map((piece) => (piece === null ? "\n" : piece.text))
      .join("");
    return cueName(text) === name;
  });
}

function $currentNode(): LexicalNode {
  const selection = $getSelection();
  if ($isRangeSelection(selection)) {
    const focus = selection.focus.getNode();
    return $isElementNode(focus) ? focus : (focus.getParent() ?? $getRoot());
  }
  if ($isNodeSelection(selection)) {
    const first = selection.getNodes()[0];
    if (first) return first;
  }
  return $getRoot();
}

/** The cues and blocks to search, starting just after (or before) the current node and wrapping once. */
function $searchOrder(current: LexicalNode, direction: OccurrenceDirection): LexicalNode[] {
  const kept = $dfs()
    .map(({ node }) => node)
    .filter((node) => isCue(node) || $isDualDialogueNode(node) || node.is(current));
  if (kept.length < 2) return [];
  const at = Math.max(
    0,
    kept.findIndex((node) => node.is(current)),
  );
  const rest = [...kept.slice(at + 1), ...kept.slice(0, at)];
  return direction === "next" ? rest : rest.reverse();
}

/**
 * Moves to the next (or previous) line of the character: a cue gets the caret
 * at its start, a dual dialogue block is selected whole. Nothing changes when
 * no other cue carries the name.
 */
export function findCharacterOccurrence(editor: LexicalEditor, name: string, direction: OccurrenceDirection): void {
  const wanted = name.toUpperCase();
  editor.update(() => {
    const match = $searchOrder($currentNode(), direction).find((node) =>
      $isDualDialogueNode(node) ? dualDialogueSays(node, wanted) : cueName(node.getTextContent()) === wanted,
    );
    if (!match) return;
    editor.getElementByKey(match.getKey())?.scrollIntoView?.({ behavior: "smooth", block: "center" });
    if ($isDualDialogueNode(match)) {
      const selection = $createNodeSelection();
      selection.add(match.getKey());
      $setSelection(selection);
    } else if ($isScreenplayElementNode(match)) {
      const first = match.getFirstChild();
      if ($isTextNode(first)) first.select(0, 0);
      else match.select(0, 0);
    }
  });
}

/** The two style properties of a highlight; no colour clears them. */
export function highlightStyle(color: string | null): Record<string, string> {
  const value = color === null ? "" : colorOrFirst(color).primary;
  return { "background-color": value, color: value === "" ? "" : "#FFF" };
}

function $styleWholeElement(element: ScreenplayElementNode, style: Record<string, string>): void {
  const first = element.getFirstChild();
  const last = element.getLastChild();
  if (first === null || last === null) return;
  const selection = $createRangeSelection();
  if ($isTextNode(first)) selection.anchor.set(first.getKey(), 0, "text");
  else selection.anchor.set(element.getKey(), 0, "element");
  if ($isTextNode(last)) selection.focus.set(last.getKey(), last.getTextContentSize(), "text");
  else selection.focus.set(element.getKey(), element.getChildrenSize(), "element");
  $setSelection(selection);
  $patchStyleText(selection, style);
}

/**
 * Colours every speech of the character (cue, parentheticals, dialogue, also
 * where it goes on over a page end), or clears that colour with no colour.
 * Speeches packed in dual dialogue blocks are left as they are.
 */
export function highlightCharacterLines(editor: LexicalEditor, color: string | null, name: string): void {
  const style = highlightStyle(color);
  const wanted = name.toUpperCase();
  editor.update(() => {
    const remembered = $getSelection()?.clone() ?? null;
    const cues = $dfs()
      .map(({ node }) => node)
      .filter((node): node is ScreenplayElementNode => isCue(node) && cueName(node.getTextContent()) === wanted);
    for (const cue of cues) {
      $styleWholeElement(cue, style);
      for (let next = cue.getNextNode(); next !== null; next = next.getNextNode()) {
        const type = next.getElement();
        if (type !== "parenthetical" && type !== "dialogue") break;
        $styleWholeElement(next, style);
      }
    }
    $setSelection(remembered);
  });
}
