// Finding a text in the script's elements and replacing hits. The current hit
// is drawn by the page (../workspace/search-mark), never stored in the text.
import { $getNodeByKey, $nodesOfType, type NodeKey } from "lexical";
import { $isScreenplayElementNode, ScreenplayElementNode } from "../../document";
import { $replaceTextRange } from "../../editor/selection";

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

/** The hit's text still reads as the term: nothing has been typed over it since it was found. */
function $stillReads(hit: Hit, length: number, term: string): ScreenplayElementNode | null {
  const element = $getNodeByKey(hit.key);
  if (!$isScreenplayElementNode(element)) return null;
  const text = element.getTextContent().slice(hit.index, hit.index + length);
  return upperInPlace(text) === term ? element : null;
}

/**
 * Replaces the hit when its text still reads as the term; the replacement
 * takes the format of the run it starts in.
 */
export function $replaceHit(hit: Hit | null, term: string, replacement: string): boolean {
  if (hit === null || term === "") return false;
  const element = $stillReads(hit, term.length, term);
  if (element === null) return false;
  $replaceTextRange(element, hit.index, hit.index + term.length, replacement);
  return true;
}

/**
 * Replaces the hits in list order. Within one element each replacement moves
 * the later hits by the change of length, and a hit that overlaps one already
 * replaced is left out, so the text between hits stays as it was. Returns the
 * number of replacements.
 */
export function $replaceAll(hits: Hit[], length: number, replacement: string): number {
  let count = 0;
  let key: NodeKey | null = null;
  let shift = 0;
  let replacedUpTo = 0;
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
    count++;
  }
  return count;
}
