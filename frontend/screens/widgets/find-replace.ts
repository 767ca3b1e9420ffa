// Finding a text in the script's elements, marking one hit, and replacing hits.
import { $createRangeSelection, $getNodeByKey, $nodesOfType, type NodeKey, type RangeSelection } from "lexical";
import { $isScreenplayElementNode, ScreenplayElementNode } from "../../document";
import { $replaceTextRange } from "../../editor/selection";
import { $clearSearchHighlights } from "../workspace/selection";
import { $offsetInElement, $splitOutRuns } from "./element-offsets";

export interface SearchState {
  /** The searched text in capitals; empty when there was no search with hits. */
  term: string;
  /** Position of the marked hit, counted from 1; 0 when none. */
  current: number;
  total: number;
}

export const EMPTY_SEARCH: SearchState = Object.freeze({ term: "", current: 0, total: 0 });

export interface Hit {
  key: NodeKey;
  index: number;
}

export type Direction = "next" | "prev";

/**
 * Capitals that keep every position: a letter whose capital is longer (ß)
 * stays as it is, so a hit's index is an index into the element's own text.
 */
export function upperInPlace(text: string): string {
  const upper = text.toUpperCase();
  if (upper.length === text.length) return upper;
  let out = "";
  for (const ch of text) {
    const capital = ch.toUpperCase();
    out += capital.length === ch.length ? capital : ch;
  }
  return out;
}

/** Every position of the term in the text, overlapping ones included. */
export function positionsOf(text: string, term: string): number[] {
  const positions: number[] = [];
  if (term === "") return positions;
  for (let at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + 1)) positions.push(at);
  return positions;
}

/** The hits of the term (in capitals) in every screenplay element, in the order the elements were created. */
export function $findHits(term: string): Hit[] {
  const hits: Hit[] = [];
  for (const element of $nodesOfType(ScreenplayElementNode)) {
    const text = upperInPlace(element.getTextContent());
    for (const index of positionsOf(text, term)) hits.push({ key: element.getKey(), index });
  }
  return hits;
}

/** Which hit a search marks, counted from 1. */
export function hitToMark(state: SearchState, term: string, total: number, direction: Direction, stay: boolean): number {
  if (term !== state.term) return 1;
  if (direction === "prev") return state.current <= 1 ? total : state.current - 1;
  if (state.current >= total) return 1;
  return stay ? Math.max(1, state.current) : state.current + 1;
}

/**
 * Marks the hit's characters with the code format, after clearing every other
 * mark. Returns the selection over them, or null when the element no longer
 * holds them.
 */
export function $markHit(hit: Hit, length: number): RangeSelection | null {
  $clearSearchHighlights();
  const element = $getNodeByKey(hit.key);
  if (!$isScreenplayElementNode(element) || length === 0) return null;
  const runs = $splitOutRuns(element, hit.index, hit.index + length);
  if (runs === null) return null;
  for (const run of runs) run.toggleFormat("code");
  const last = runs[runs.length - 1];
  const selection = $createRangeSelection();
  selection.anchor.set(runs[0].getKey(), 0, "text");
  selection.focus.set(last.getKey(), last.getTextContentSize(), "text");
  return selection;
}

/** The element and the range of its text that the selection covers, when both ends are still in one element. */
function $coveredRange(selection: RangeSelection): [ScreenplayElementNode, number, number] | null {
  if ($getNodeByKey(selection.anchor.key) === null || $getNodeByKey(selection.focus.key) === null) return null;
  const element = selection.anchor.getNode().getParent();
  if (!$isScreenplayElementNode(element)) return null;
  const start = $offsetInElement(element, selection.anchor);
  const end = $offsetInElement(element, selection.focus);
  if (start === null || end === null || end < start) return null;
  return [element, start, end];
}

/**
 * Replaces the text under the last hit selection when it still reads as the
 * term; the replacement keeps the formats of the run it lands in.
 */
export function $replaceMarked(selection: RangeSelection | null, term: string, replacement: string): boolean {
  const range = selection && $coveredRange(selection);
  if (!range) return false;
  const [element, start, end] = range;
  if (upperInPlace(element.getTextContent().slice(start, end)) !== term) return false;
  $replaceTextRange(element, start, end, replacement);
  return true;
}

/**
 * Replaces the hits in list order. Within one element each replacement moves
 * the later hits by the change of length, and a hit that overlaps one already
 * replaced is left out, so the text between hits stays as it was. The last
 * replacement carries the mark. Returns the number of replacements.
 */
export function $replaceAll(hits: Hit[], length: number, replacement: string): number {
  $clearSearchHighlights();
  let count = 0;
  let key: NodeKey | null = null;
  let shift = 0;
  let replacedUpTo = 0;
  let last: Hit | null = null;
  for (const hit of hits) {
    if (hit.key !== key) {
      key = hit.key;
      shift = 0;
      replacedUpTo = 0;
    }
    if (hit.index < replacedUpTo) continue;
    const element = $getNodeByKey(hit.key);
    if (!$isScreenplayElementNode(element)) continue;
    const at = hit.index + shift;
    $replaceTextRange(element, at, at + length, replacement);
    shift += replacement.length - length;
    replacedUpTo = hit.index + length;
    last = { key: hit.key, index: at };
    count++;
  }
  if (last !== null) $markHit(last, replacement.length);
  return count;
}
