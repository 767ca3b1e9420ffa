// The marks of a dual dialogue cut at a page end: a column that goes on ends
// its piece with "(MORE)", and its cue opens the next piece with "(CONT'D)".
// They are split styles of the entries; the texts stay as written.
import { isPlainRecord } from "../records/deep";
import type { SerializedScreenplayElement } from "./editor-state-json";
import { contdText } from "./page-node";

type Entry = SerializedScreenplayElement;
type TextChild = Extract<Entry["children"][number], { type: "text" }>;

export const isSplitMark = (entry: Entry, mark: "pre" | "post"): boolean => isPlainRecord(entry.styles) && entry.styles.split === mark;

/** Whether a column of a piece goes on in the next piece: "(MORE)" under it. */
export function endsWithMore(column: readonly Entry[]): boolean {
  const last = column[column.length - 1];
  return last !== undefined && isSplitMark(last, "pre");
}

/** The entry as it shows: a cue that goes on from the piece before reads "(CONT'D)". */
export function shownEntry(entry: Entry): Entry {
  if (entry.element !== "character" || !isSplitMark(entry, "post") || entryTexts(entry).length === 0) return entry;
  const text = entryTexts(entry).filter((piece) => piece !== null).join("");
  if (contdText(text) === text) return entry;
  // The mark takes the look of the cue's first run.
  const first = entry.children.find((child): child is TextChild => isPlainRecord(child) && child.type === "text");
  const look: TextChild = first ?? { detail: 0, format: 0, mode: "normal", style: "", text: "", type: "text", version: 1 };
  return { ...entry, children: [...entry.children, { ...look, text: " (CONT'D)" }] };
}

/** Line texts of an entry: a string a run, null a line break. */
export function entryTexts(entry: Entry): (string | null)[] {
  const children = Array.isArray(entry.children) ? entry.children : [];
  const texts: (string | null)[] = [];
  for (const child of children) {
    if (!isPlainRecord(child)) continue;
    if (child.type === "linebreak") texts.push(null);
    else if (child.type === "text") texts.push(typeof child.text === "string" ? child.text : "");
  }
  return texts;
}
