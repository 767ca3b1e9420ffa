// The script's own names: words that are never marked because the script
// itself says they are names.
import type { ScreenplayElementName } from "../records/element-name";
import { stripParentheticals } from "../storage/util";
import { wordKey, wordsOf, withoutPossessive } from "./words";

/** The elements whose words are checked; cues are names, not words. */
export const CHECKED_ELEMENTS: ReadonlySet<ScreenplayElementName> = new Set<ScreenplayElementName>([
  "scene",
  "action",
  "dialogue",
  "parenthetical",
  "transition",
  "shot",
  "custom",
]);

export function isCheckedElement(element: ScreenplayElementName): boolean {
  return CHECKED_ELEMENTS.has(element);
}

/** The distinct word keys of a name ("Mary-Jane O'Neil" gives MARY, JANE, O'NEIL). */
export function nameKeys(name: string): string[] {
  return [...new Set(wordsOf(name).map((span) => wordKey(span.word)))];
}

/** A cue's name words, without its extensions such as (V.O.). */
export function cueKeys(cue: string): string[] {
  return nameKeys(stripParentheticals(cue));
}

// "INT. ", "EXT. ", "EST. ", "INT./EXT. ", "I/E. " and the like.
const HEADING_PREFIX = /^\s*(?:INT|EXT|EST|I)(?:\.?\s*\/\s*(?:EXT|INT|E))?\.?\s+/i;

/** A heading's location: without its prefix and the time of day after " - ". */
export function headingLocation(heading: string): string {
  const rest = heading.replace(HEADING_PREFIX, "");
  const dash = rest.indexOf(" - ");
  return (dash >= 0 ? rest.slice(0, dash) : rest).trim();
}

export function locationKeys(heading: string): string[] {
  return nameKeys(headingLocation(heading));
}

/** How many cues (or headings) hold each word. */
export type WordCounts = Map<string, number>;

export function addCounts(counts: WordCounts, keys: readonly string[], delta: 1 | -1): void {
  for (const key of keys) {
    const next = (counts.get(key) ?? 0) + delta;
    if (next > 0) counts.set(key, next);
    else counts.delete(key);
  }
}

export interface ScriptNames {
  /** Words of the names in the script's cues. */
  cues: WordCounts;
  /** Words of the locations of the script's headings. */
  locations: WordCounts;
  /** Words of the names in the script's Characters list. */
  listed: ReadonlySet<string>;
}

export function emptyScriptNames(): ScriptNames {
  return { cues: new Map(), locations: new Map(), listed: new Set() };
}

/**
 * Whether a word is one of the script's names. A heading's own location does
 * not vouch for itself: its words count once another heading has used them.
 */
export function isScriptName(names: ScriptNames, key: string, ownLocation: readonly string[] = []): boolean {
  for (const form of new Set([key, withoutPossessive(key)])) {
    if (names.cues.has(form) || names.listed.has(form)) return true;
    const uses = (names.locations.get(form) ?? 0) - (ownLocation.includes(form) ? 1 : 0);
    if (uses > 0) return true;
  }
  return false;
}
