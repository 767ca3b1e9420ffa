// Printed-line arithmetic for screenplay elements. Courier Prime is
// monospaced, so a line holds a whole number of characters and wrapping is
// found by walking the text; nothing is measured in the rendered page.
import { $isLineBreakNode, type LexicalNode } from "lexical";
import { pageSize } from "../records";

export const CHARACTER_WIDTH_PX = 9.59375;
export const PIXELS_PER_INCH = 96;

/** The parts of the `pages` settings record that measuring reads. */
export interface MeasurePages {
  size: string;
  marginLeft: number;
  marginRight: number;
  linesPerPage: number;
}

/** The `elements` settings record: characters per line by element type. */
export type MeasureElements = Readonly<Record<string, { charPerLine: number }>>;

/** What measuring needs of a screenplay element node. */
export interface MeasuredElement {
  getElement(): string;
  getChildren(): LexicalNode[];
  getMarginLines(): number;
  getStyles(): { marginLeft?: unknown; marginRight?: unknown };
  getLines(): number;
  setLines(lines: number): unknown;
}

/** A split point: a character index inside a text run, or (char null) the line-break child itself. */
export interface SplitPoint {
  child: number;
  char: number | null;
}

function clampWidth(width: number): number {
  return width < 0 ? 1 : width;
}

/** Characters per line of an element; `custom` is computed from its own indents. */
export function charsPerLine(element: MeasuredElement, pages: MeasurePages, elements: MeasureElements): number {
  return charsPerLineOf(element.getElement(), element.getStyles(), pages, elements);
}

/** Characters per line of an element of the type with these styles. */
export function charsPerLineOf(
  type: string,
  styles: { marginLeft?: unknown; marginRight?: unknown },
  pages: MeasurePages,
  elements: MeasureElements,
): number {
  if (type === "custom") {
    const usable =
      pageSize(pages.size).width - pages.marginLeft - pages.marginRight - Number(styles.marginLeft ?? 0) - Number(styles.marginRight ?? 0);
    return clampWidth(Math.floor((PIXELS_PER_INCH * usable) / CHARACTER_WIDTH_PX));
  }
  return clampWidth(elements[type]?.charPerLine ?? 0);
}

/** Characters per line of a speech. */
export function charsPerLineOfSpeech(elements: MeasureElements): number {
  return clampWidth(elements.dialogue?.charPerLine ?? 0);
}

const isSentenceMark = (c: string) => c === "." || c === "!" || c === "?";

const LETTER = /\p{L}/u;
const BLANK = /\s/;

/**
 * Whether a line may break right after `c`, a character that is not a
 * sentence end, between `before` and `after` ("" where the text starts or
 * ends). After a space; after a hyphen only where a word goes on with a
 * letter ("well-|known", "going--|on"), so a line never breaks inside "--",
 * between a word and the dash that ends it, before a digit or a closing mark,
 * nor after a hyphen that opens a word. After a slash before a letter
 * ("and/|or"). The page's line breaker keeps the rest together too, so the
 * screen wraps where the count does.
 */
export function breaksAfter(c: string, before: string, after: string): boolean {
  if (c === " ") return true;
  if (c === "-") return before !== "" && !BLANK.test(before) && LETTER.test(after);
  if (c === "/") return LETTER.test(after);
  return false;
}

interface WrapState {
  lines: number; // completed lines
  col: number; // characters on the current line
  mark: number; // column just after the last break opportunity; 0 = none
  prev: string; // the character walked last; "" at the start and after a line break
}

/**
 * One text run of the per-run walk. `after` stands for the character that
 * follows the run's last one when testing for a sentence end; the two per-run
 * walks differ only there and in what a sentence end records.
 */
function walkRun(
  text: string,
  width: number,
  st: WrapState,
  after: string,
  onSentenceEnd: ((charIndex: number) => void) | null,
  onWrap: ((charIndex: number) => void) | null = null,
  following = "",
): void {
  const last = text.length - 1;
  for (let i = 0; i <= last; i++) {
    const c = text[i];
    const before = st.prev;
    const next = i < last ? text[i + 1] : following;
    st.prev = c;
    st.col++;
    if (st.col === 1 && c === " " && width > 1 && i > 0) {
      // A space that would open a line takes no room.
      st.col--;
    } else if (breaksAfter(c, before, next)) {
      st.mark = st.col;
    } else if (isSentenceMark(c) && (i < last ? text[i + 1] : after) === " ") {
      st.mark = st.col;
      if (onSentenceEnd) onSentenceEnd(i);
    }
    if (st.col === width) {
      st.lines++;
      if (st.mark === 0 || i === last || next === " ") st.mark = st.col;
      st.col = width - st.mark;
      st.mark = 0;
      if (onWrap) onWrap(i);
    }
  }
}

function finishLines(st: WrapState, children: readonly (LexicalNode | null)[]): number {
  // Runs holding no characters (an empty run kept for the caret) still show one line.
  if (children.length === 0 || (st.lines === 0 && st.col === 0)) return 1;
  const last = children[children.length - 1];
  const endsWithBreak = last === null || $isLineBreakNode(last);
  return st.col > 0 || endsWithBreak ? st.lines + 1 : st.lines;
}

/** Wrapped lines of a list of element children, without the margin line. */
export function wrappedLines(children: readonly LexicalNode[], width: number): number {
  // Most cues, headings and short speeches fit on one line: nothing to walk.
  let length = 0;
  for (const child of children) {
    if ($isLineBreakNode(child)) {
      length = Infinity;
      break;
    }
    length += child.getTextContentSize();
  }
  if (length <= width) return 1;
  const st: WrapState = { lines: 0, col: 0, mark: 0, prev: "" };
  children.forEach((child, k) => {
    if ($isLineBreakNode(child)) {
      lineBreak(st);
    } else {
      walkRun(child.getTextContent(), width, st, " ", null, null, firstCharOf(children[k + 1]));
    }
  });
  return finishLines(st, children);
}

function lineBreak(st: WrapState): void {
  st.lines++;
  st.col = 0;
  st.mark = 0;
  st.prev = "";
}

/** The first character of a text run that follows, "" for a line break or the end. */
function firstCharOf(child: LexicalNode | null | undefined): string {
  return child && !$isLineBreakNode(child) ? child.getTextContent()[0] ?? "" : "";
}

/**
 * Where each line that wrapping opens begins in a list of runs (null for a
 * line break), wrapping exactly as `wrappedLines` counts. The spaces a wrap
 * swallows stay at the end of the line before. A wrap that falls just before
 * a line break or the end opens no line here: the break ends that line.
 */
export function wrapStarts(texts: readonly (string | null)[], width: number): SplitPoint[] {
  const starts: SplitPoint[] = [];
  const st: WrapState = { lines: 0, col: 0, mark: 0, prev: "" };
  for (let k = 0; k < texts.length; k++) {
    const text = texts[k];
    if (text === null) {
      lineBreak(st);
      continue;
    }
    const next = texts[k + 1];
    walkRun(text, width, st, " ", null, (i) => {
      if (st.col > 0) {
        // The carried word begins here or in an earlier run of the same line.
        let child = k;
        let char = i + 1 - st.col;
        while (char < 0) {
          child--;
          char += (texts[child] as string).length;
        }
        starts.push({ child, char });
        return;
      }
      let char = i + 1;
      // Spaces that would open the line take no room: the walk passes over them.
      if (width > 1) while (text[char] === " ") char++;
      if (char < text.length) starts.push({ child: k, char });
      else if (typeof texts[k + 1] === "string") starts.push({ child: k + 1, char: 0 });
    }, typeof next === "string" ? next[0] ?? "" : "");
  }
  return starts;
}

/**
 * Where every line after the first of a list of runs begins: after each line
 * break, and where `wrapStarts` opens a line. Their count plus one is the
 * number of printed lines; none for a list without runs.
 */
export function printedLineStarts(texts: readonly (string | null)[], width: number): SplitPoint[] {
  const starts: SplitPoint[] = [];
  const wraps = wrapStarts(texts, width);
  let w = 0;
  texts.forEach((text, k) => {
    for (; w < wraps.length && wraps[w].child === k; w++) starts.push(wraps[w]);
    if (text === null) starts.push({ child: k + 1, char: 0 });
  });
  return starts;
}

/** Recounts an element's printed lines (margin line included, capped at a page) and stores a changed count. */
export function countElementLines(element: MeasuredElement, pages: MeasurePages, elements: MeasureElements): void {
  const width = charsPerLine(element, pages, elements);
  const total = wrappedLines(element.getChildren(), width) + element.getMarginLines();
  const capped = Math.min(total, pages.linesPerPage);
  if (capped !== element.getLines()) element.setLines(capped);
}

/**
 * Whether a speech offers a split point inside the free lines at the bottom of
 * a page. With a previous part, only points on lines after that part count.
 * Walks the joined text (the parts joined by `joiner`), counting lines from 1.
 */
export function canSplitSpeech(
  previousText: string | null,
  text: string,
  previousLines: number,
  room: number,
  elements: MeasureElements,
  joiner = " ",
): boolean {
  const s = previousText === null ? text : `${previousText}${joiner}${text}`;
  const width = charsPerLineOfSpeech(elements);
  let line = 1;
  let col = 0;
  let mark = 0;
  const last = s.length - 1;
  for (let i = 0; i <= last; i++) {
    const c = s[i];
    col++;
    if (c === "\n") {
      line++;
      col = 0;
      mark = 0;
      if (previousLines < line && line <= previousLines + room - 2) return true;
    } else if (col === 1 && c === " " && width > 1 && i > 0) {
      col--;
    } else if (breaksAfter(c, i > 0 && s[i - 1] !== "\n" ? s[i - 1] : "", s[i + 1] ?? "")) {
      mark = col;
    } else if (isSentenceMark(c) && (i < last ? s[i + 1] : " ") === " ") {
      mark = col;
      if (previousLines < line && line <= previousLines + room - 1) return true;
    }
    if (col === width && width > 0) {
      line++;
      if (mark === 0 || i === last || s[i + 1] === " ") mark = col;
      col = width - mark;
      mark = 0;
    }
  }
  return false;
}

export interface SpeechSplit {
  point: SplitPoint | null;
  /** Wrapped lines of the whole speech, without its margin line. */
  lines: number;
}

/**
 * The last split point of a list of speech children whose first part fills at
 * most room − 1 lines. A null child stands for a line break that is not in the
 * document (between two pieces of a speech being weighed together). A break
 * that ends the speech or stands before another is no split point: the
 * second half would open with an empty line.
 */
export function findSplitInChildren(children: readonly (LexicalNode | null)[], width: number, room: number): SpeechSplit {
  const st: WrapState = { lines: 0, col: 0, mark: 0, prev: "" };
  let point: SplitPoint | null = null;
  const isBreak = (child: LexicalNode | null | undefined) => child === null || $isLineBreakNode(child);
  for (let k = 0; k < children.length; k++) {
    const child = children[k];
    if (child === null || $isLineBreakNode(child)) {
      lineBreak(st);
      if (st.lines <= room - 2 && k < children.length - 1 && !isBreak(children[k + 1])) point = { child: k, char: null };
      continue;
    }
    const next = children[k + 1];
    const after = next !== undefined && !isBreak(next) ? (next as LexicalNode).getTextContent()[0] ?? " " : " ";
    walkRun(child.getTextContent(), width, st, after, (i) => {
      if (st.lines <= room - 2) point = { child: k, char: i };
    }, null, firstCharOf(next));
  }
  return { point, lines: finishLines(st, children) };
}

/** Where a speech may be split so that its first half fits in `room` lines (one of them for "(MORE)"). */
export function findSpeechSplitPoint(element: MeasuredElement, room: number, elements: MeasureElements): SpeechSplit {
  return findSplitInChildren(element.getChildren(), charsPerLineOfSpeech(elements), room);
}

/**
 * Where wrapped lines `first`, `first + every`, `first + 2 × every` ...
 * (counted from 0) of a list of element children begin, after the spaces that
 * end the line before; only lines that exist. One walk, wrapping exactly as
 * `wrappedLines` does.
 */
export function lineStarts(children: readonly LexicalNode[], width: number, first: number, every: number): SplitPoint[] {
  const points: SplitPoint[] = [];
  let wanted = first;
  let lines = 0;
  let col = 0;
  let mark = 0;
  let prev = "";
  for (let k = 0; k < children.length; k++) {
    const child = children[k];
    if ($isLineBreakNode(child)) {
      lines++;
      col = 0;
      mark = 0;
      prev = "";
      if (lines === wanted) {
        points.push({ child: k, char: null });
        wanted += every;
      }
      continue;
    }
    const text = child.getTextContent();
    const last = text.length - 1;
    const following = firstCharOf(children[k + 1]);
    for (let i = 0; i <= last; i++) {
      const c = text[i];
      const before = prev;
      const next = i < last ? text[i + 1] : following;
      prev = c;
      col++;
      if (col === 1 && c === " " && width > 1 && i > 0) col--;
      else if (breaksAfter(c, before, next)) mark = col;
      else if (isSentenceMark(c) && (i < last ? text[i + 1] : " ") === " ") mark = col;
      if (col === width) {
        lines++;
        if (mark === 0 || i === last || next === " ") mark = col;
        col = width - mark;
        mark = 0;
        if (lines === wanted) {
          wanted += every;
          if (col > 0) {
            // The carried word begins here or in an earlier run of the same line.
            let at = k;
            let start = i + 1 - col;
            while (start < 0) {
              at--;
              start += children[at].getTextContent().length;
            }
            points.push({ child: at, char: start });
            continue;
          }
          let start = i + 1;
          while (text[start] === " ") start++;
          if (start < text.length) points.push({ child: k, char: start });
          else if (k + 1 < children.length) points.push({ child: k + 1, char: 0 });
        }
      }
    }
  }
  return points;
}
