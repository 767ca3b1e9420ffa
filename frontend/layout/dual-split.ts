// Cutting a dual dialogue taller than a page into page-sized pieces. Both
// columns are cut at the same line; a column that goes on ends its piece with
// "(MORE)" and opens the next one under its cue with "(CONT'D)", as a speech
// does across a page end. The marks are split styles of the entries: the
// writer's texts stay as they were.
import {
  $createDualDialogueNode,
  $isDualDialogueNode,
  $isPageNode,
  endsWithMore,
  entryTexts,
  isSplitMark,
  piecesFromJSON,
  piecesHtml,
  shownEntry,
  type DualDialogueNode,
  type SerializedScreenplayElement,
} from "../document";
import { isPlainRecord } from "../records/deep";
import { pageSize } from "../records/theme-tables";
import { CHARACTER_WIDTH_PX, PIXELS_PER_INCH, printedLineStarts, type MeasurePages } from "./line-measure";

type Entry = SerializedScreenplayElement;
type TextChild = Extract<Entry["children"][number], { type: "text" }>;

/** Characters per line in a column (half the text width less 10 px); a parenthetical is indented 48 px. */
export function dualEntryChars(element: string, pages: MeasurePages): number {
  const usable = (pageSize(pages.size).width - pages.marginLeft - pages.marginRight) * PIXELS_PER_INCH;
  const column = usable / 2 - 10 - (element === "parenthetical" ? 48 : 0);
  return Math.max(1, Math.floor(column / CHARACTER_WIDTH_PX));
}

function entryRows(entry: Entry, pages: MeasurePages): number {
  const texts = entryTexts(shownEntry(entry));
  if (texts.length === 0) return 0;
  // A line break that ends a cut piece opens no line of its own.
  const starts = printedLineStarts(texts, dualEntryChars(entry.element, pages));
  return 1 + starts.filter((start) => start.child < texts.length).length;
}

/** The two columns: each cue opens the next; null unless the block has exactly two, the first entry a cue. */
export function dualColumns(entries: readonly Entry[]): [Entry[], Entry[]] | null {
  const cues = entries.flatMap((entry, index) => (entry.element === "character" ? [index] : []));
  if (cues.length !== 2 || cues[0] !== 0) return null;
  return [entries.slice(0, cues[1]), entries.slice(cues[1])];
}

function columnRows(column: readonly Entry[], pages: MeasurePages): number {
  return column.reduce((sum, entry) => sum + entryRows(entry, pages), 0) + (endsWithMore(column) ? 1 : 0);
}

/** Printed lines of a block's columns, without its blank line above. */
export function dualRows(entries: readonly Entry[], pages: MeasurePages): number {
  const columns = dualColumns(entries);
  return columns === null ? 0 : Math.max(columnRows(columns[0], pages), columnRows(columns[1], pages));
}

const marked = (entry: Entry, split: "pre" | "post"): Entry => ({ ...entry, styles: { ...entry.styles, isSplit: true, split } });

/** Cuts one entry so that its first `keep` lines stay, marked to go on; the line break between the halves goes. */
function cutEntry(entry: Entry, keep: number, pages: MeasurePages): [Entry, Entry] {
  const children = entry.children.filter((child) => isPlainRecord(child) && (child.type === "text" || child.type === "linebreak"));
  const starts = printedLineStarts(entryTexts(entry), dualEntryChars(entry.element, pages));
  const point = starts[Math.min(keep, starts.length) - 1];
  const char = point.char ?? 0;
  // A line break before the cut stays with the first piece, so that joining puts the children back as they were.
  const head = children.slice(0, point.child);
  const tail = children.slice(point.child);
  if (char > 0) {
    const run = tail.shift() as TextChild;
    head.push({ ...run, text: run.text.slice(0, char) });
    tail.unshift({ ...run, text: run.text.slice(char) });
  }
  // The rest keeps the entry's own mark: a middle piece still goes on.
  return [marked({ ...entry, children: head }, "pre"), { ...entry, children: tail }];
}

/** A column cut to `rows` lines, one of them for "(MORE)"; the rest opens with the cue again. */
function cutColumn(column: readonly Entry[], rows: number, pages: MeasurePages): { head: Entry[]; rest: Entry[] } | null {
  if (columnRows(column, pages) <= rows) return { head: [...column], rest: [] };
  const budget = rows - 1;
  const head: Entry[] = [];
  let used = 0;
  let at = 0;
  for (; at < column.length; at++) {
    const lines = entryRows(column[at], pages);
    if (used + lines > budget) break;
    head.push(column[at]);
    used += lines;
  }
  const rest = column.slice(at);
  if (used < budget && rest.length > 0 && column[at].element !== "character") {
    const [first, second] = cutEntry(column[at], budget - used, pages);
    head.push(first);
    rest[0] = second;
  } else if (head.length > 0) {
    // Cut between two entries: the last one goes on whole, only the column does.
    const last = head[head.length - 1];
    head[head.length - 1] = { ...last, styles: { ...last.styles, split: "pre" } };
  }
  // A cue alone does not end a piece.
  if (head.length < 2) return null;
  return { head, rest: [marked(column[0], "post"), ...rest] };
}

function entriesOf(columns: Entry[][]): { display: { element: string; html: string }[]; json: Entry[] } {
  const json = columns.flat();
  return { json, display: json.map((entry) => ({ element: entry.element, html: piecesHtml(piecesFromJSON(entry.children)) })) };
}

/**
 * Cuts a block so that its first piece holds `rows` lines below its blank
 * line, "(MORE)" included. The block itself becomes the rest; the first piece
 * is inserted before it and returned. Null when it cannot be cut there.
 */
export function splitDualDialogue(block: DualDialogueNode, rows: number, pages: MeasurePages): DualDialogueNode | null {
  const entries = block.getScreenplayElementsJSON();
  const columns = dualColumns(entries);
  if (columns === null || rows < 3) return null;
  const cuts = columns.map((column) => cutColumn(column, rows, pages));
  if (cuts[0] === null || cuts[1] === null) return null;
  const [left, right] = cuts;
  if (left.rest.length === 0 && right.rest.length === 0) return null;
  // A column that ends in the first piece keeps its place in the next with an empty cue and speech.
  const placeholder = (column: Entry[]): Entry[] => [marked({ ...column[0], children: [] }, "post"), marked({ ...column[1], element: "dialogue", children: [] }, "post")];
  const firstEntries = entriesOf([left.head, right.head]);
  const restEntries = entriesOf([left.rest.length > 0 ? left.rest : placeholder(columns[0]), right.rest.length > 0 ? right.rest : placeholder(columns[1])]);
  const first = $createDualDialogueNode(dualRows(firstEntries.json, pages) + 1, firstEntries.display, firstEntries.json);
  block.insertBefore(first);
  block.setEntries(restEntries.display, restEntries.json, dualRows(restEntries.json, pages) + 1);
  return first;
}

/** Whether the block goes on from a piece before it. */
export function continuesDualDialogue(block: DualDialogueNode): boolean {
  const entries = block.getScreenplayElementsJSON();
  return entries.length > 0 && isSplitMark(entries[0], "post");
}

/** Joins each column of a piece with its rest in the next piece: the cue repeated there and empty places go. */
function joinedEntries(first: readonly Entry[], second: readonly Entry[]): Entry[] | null {
  const a = dualColumns(first);
  const b = dualColumns(second);
  if (a === null || b === null) return null;
  return a.flatMap((column, index) => {
    const [cue, ...rest] = b[index];
    const more = entryTexts(cue).length === 0 ? rest.filter((entry) => entryTexts(entry).length > 0) : rest;
    const last = column[column.length - 1];
    if (!isSplitMark(last, "pre")) return [...column, ...more];
    const { split: _goesOn, ...styles } = last.styles;
    // Cut inside an entry: its rest opens the next piece and takes the entry's own styles again.
    if (last.styles.isSplit === true && more.length > 0 && more[0].element === last.element) {
      return [...column.slice(0, -1), { ...more[0], children: [...last.children, ...more[0].children] }, ...more.slice(1)];
    }
    return [...column.slice(0, -1), { ...last, styles: styles as Entry["styles"] }, ...more];
  });
}

/** Whether any column of the piece goes on in the next piece. */
export function goesOnDualDialogue(block: DualDialogueNode): boolean {
  const columns = dualColumns(block.getScreenplayElementsJSON());
  return columns !== null && columns.some((column) => endsWithMore(column));
}

/** Lines below the blank line that a first piece would hold if the block were cut to `rows`. */
function firstPieceRows(entries: readonly Entry[], rows: number, pages: MeasurePages): number | null {
  const columns = dualColumns(entries);
  if (columns === null) return null;
  const heads = columns.map((column) => cutColumn(column, rows, pages));
  if (heads[0] === null || heads[1] === null) return null;
  return Math.max(columnRows(heads[0].head, pages), columnRows(heads[1].head, pages));
}

/**
 * Joins a piece and the rest that follows it when the joined block fits in
 * `rows` lines, or, cut again there, would hold more in its first piece than
 * the piece does now (or `always`). The second block goes; whether they joined.
 */
export function joinDualDialogue(first: DualDialogueNode, second: DualDialogueNode, rows: number, pages: MeasurePages, always = false): boolean {
  const entries = joinedEntries(first.getScreenplayElementsJSON(), second.getScreenplayElementsJSON());
  if (entries === null) return false;
  // Whole again when it fits; otherwise only when the first piece would hold more than it does.
  if (!always && dualRows(entries, pages) > rows) {
    const then = firstPieceRows(entries, rows, pages);
    if (then === null || then <= dualRows(first.getScreenplayElementsJSON(), pages)) return false;
  }
  const joined = entriesOf(dualColumns(entries) as Entry[][]);
  first.setEntries(joined.display, joined.json, dualRows(joined.json, pages) + 1);
  second.remove();
  return true;
}

/** The piece that goes on from this one: right after it, or at the top of the next page. */
function nextPiece(block: DualDialogueNode): DualDialogueNode | null {
  let next = block.getNextSibling();
  if (next === null) {
    const page = block.getParent()?.getNextSibling();
    next = $isPageNode(page) ? page.getFirstChild() : null;
  }
  return $isDualDialogueNode(next) && continuesDualDialogue(next) ? next : null;
}

/** The speeches of a block with every later piece of it joined in, as one block holds them whole. */
export function wholeDualEntries(block: DualDialogueNode): SerializedScreenplayElement[] {
  let entries = block.getScreenplayElementsJSON();
  for (let piece: DualDialogueNode | null = block; piece !== null && goesOnDualDialogue(piece); ) {
    const next: DualDialogueNode | null = nextPiece(piece);
    const joined = next === null ? null : joinedEntries(entries, next.getScreenplayElementsJSON());
    if (next === null || joined === null) break;
    entries = joined;
    piece = next;
  }
  return entries;
}
