// The pages of a screenplay PDF, placed line by line: a title page, then one
// PDF page per document page, with the lines the page flow counted. Nothing
// is laid out a second time: each element's lines come from the count's own
// wrap, and each line goes where its style puts it.
import { contdText } from "../document/page-node";
import { endsWithMore, shownEntry } from "../document/dual-marks";
import type { SerializedScreenplayElement } from "../document/editor-state-json";
import { dualEntryChars } from "../layout/dual-split";
import { charsPerLineOf, wrapStarts } from "../layout/line-measure";
import { isPlainRecord, type PlainRecord } from "../records/deep";
import { isScreenplayElementName } from "../records/element-name";
import type { ScriptSettings } from "../records/script-settings";
import { elementDefaults, pageSize } from "../records/theme-tables";
import {
  DUAL_COLUMN_GAP,
  ELEMENT_SPACE_ABOVE,
  FONT_ASCENT,
  FONT_SIZE,
  IS_BOLD,
  IS_ITALIC,
  IS_STRIKETHROUGH,
  IS_UNDERLINE,
  LINE_PITCH,
  parseStyleString,
  pdfStyles,
  monospaceWidth,
  points,
  type Alignment,
  type ParagraphStyle,
} from "./pdf-styles";

export const PDF_FONT_FAMILY = "CourierPrime";

/** A run of styled text. */
export interface PdfTextRun {
  text: string;
  bold: boolean;
  italics: boolean;
  decoration?: "underline" | "lineThrough";
  background?: string;
  color?: string;
}

/** The four faces: bit 1 bold, bit 2 italic. */
export type Face = 0 | 1 | 2 | 3;

export function faceOf(run: { bold: boolean; italics: boolean }): Face {
  return ((run.bold ? 1 : 0) | (run.italics ? 2 : 0)) as Face;
}

/** The advance of a text in a face, in points at the body size. */
export type Measure = (text: string, face: Face) => number;

/** Every character one advance of the monospaced face. */
export const monospaceMeasure: Measure = (text) => {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    // The second half of a surrogate pair is the same character.
    if (c < 0xdc00 || c > 0xdfff) n++;
  }
  return monospaceWidth(n);
};

/** Text drawn at a baseline. */
export interface PlacedText {
  x: number;
  text: string;
  face: Face;
  color?: string;
}

/** A filled band: a highlight behind text, or an underline or a line through it. */
export interface PlacedRect {
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
}

/** One PDF page: its fills behind the text, the text and the lines over it. */
export interface PdfPage {
  fills: PlacedRect[];
  texts: { y: number; items: PlacedText[] }[];
  strokes: PlacedRect[];
}

export interface PdfPlan {
  /** Paper width and height in points. */
  paper: [number, number];
  info: { title?: string; author?: string };
  pages: PdfPage[];
}

// ---------------------------------------------------------------- lines

/** A piece of a line as written: one run's text on it. */
interface Inline {
  run: PdfTextRun;
  text: string;
  width: number;
  /** Spaces at its start and end, which a line does not count at its edges. */
  leadingCut: number;
  trailingCut: number;
}

/** A printed line: its pieces, and whether a line break ended it. */
interface Line {
  inlines: Inline[];
  brokenAfter: boolean;
}

const NONE: never[] = [];

/** A line placed in its paragraph, ready for a row. */
interface PlacedLine {
  texts: PlacedText[];
  // Most lines have neither: their lists are shared and stay empty.
  fills: { x: number; width: number; color: string }[];
  strokes: { x: number; width: number; decoration: "underline" | "lineThrough"; color: string }[];
}

/** What a regular expression counts as white space. */
function isSpace(code: number): boolean {
  return (
    code === 32 ||
    (code >= 9 && code <= 13) ||
    (code >= 0xa0 &&
      (code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 || code === 0x2029 || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff))
  );
}

function inline(run: PdfTextRun, text: string, measure: Measure): Inline {
  const face = faceOf(run);
  const width = measure(text, face);
  let lead = 0;
  while (lead < text.length && isSpace(text.charCodeAt(lead))) lead++;
  let trail = text.length;
  while (trail > lead && isSpace(text.charCodeAt(trail - 1))) trail--;
  const all = lead === text.length && lead > 0;
  return {
    run,
    text,
    width,
    leadingCut: lead === 0 ? 0 : all ? width : measure(text.slice(0, lead), face),
    trailingCut: all ? width : trail === text.length ? 0 : measure(text.slice(trail), face),
  };
}

/**
 * The line in the area from `left` over `width`: spaces that open the line
 * stand left of it, and spaces that end the paragraph's last line take no
 * room when it is centred or set right. The sums run in the order the
 * writer's own layout ran them, so that every position is the same to the
 * last bit.
 */
function placeLine(line: Line, left: number, width: number, alignment: Alignment): PlacedLine {
  const { inlines } = line;
  const leadingCut = inlines.length > 0 ? inlines[0].leadingCut : 0;
  const trailingCut = inlines.length > 0 && !line.brokenAfter ? inlines[inlines.length - 1].trailingCut : 0;
  const offsets: number[] = [];
  let widths = 0;
  for (const piece of inlines) {
    offsets.push(widths - leadingCut);
    widths += piece.width;
  }
  const lineWidth = widths - leadingCut - trailingCut;
  const offset = alignment === "right" ? width - lineWidth : alignment === "center" ? (width - lineWidth) / 2 : 0;
  const start = offset ? left + offset : left;
  const placed: PlacedLine = { texts: [], fills: NONE, strokes: NONE };
  let group: PlacedLine["strokes"][number] | null = null;
  inlines.forEach((piece, k) => {
    const { run } = piece;
    const x = start + offsets[k];
    if (piece.text !== "") {
      const text: PlacedText = { x, text: piece.text, face: faceOf(run) };
      if (run.color !== undefined) text.color = run.color;
      placed.texts.push(text);
    }
    if (run.background !== undefined) {
      // The band of spaces cut from the line's start is not drawn.
      let from = x;
      let band = piece.width;
      if (leadingCut > 0 && from < start) {
        band = from + band - start;
        from = start;
      }
      if (band > 0) {
        if (placed.fills === NONE) placed.fills = [];
        placed.fills.push({ x: from, width: band, color: run.background });
      }
    }
    if (run.decoration === undefined) {
      group = null;
    } else {
      const color = run.color ?? "black";
      if (group !== null && group.decoration === run.decoration && group.color === color) group.width += piece.width;
      else {
        if (placed.strokes === NONE) placed.strokes = [];
        placed.strokes.push((group = { x, width: piece.width, decoration: run.decoration, color }));
      }
    }
  });
  return placed;
}

/** Words of a plain text as a writer breaks them: each with the spaces after it. */
const WORDS = /\S*\s+|\S+/g;

/** A plain text broken into lines at spaces to fit the width; every line break ends a line. */
function wordLines(text: string, run: Omit<PdfTextRun, "text">, width: number, measure: Measure): Line[] {
  const lines: Line[] = [];
  const parts = text.split("\n");
  // A line break in a plain text belongs to the word before it: that word's
  // spaces take no room at the line's end.
  parts.forEach((part, index) => {
    const words = part === "" ? [""] : (part.match(WORDS) ?? [""]);
    let current: Inline[] = [];
    let used = 0;
    for (const word of words) {
      const piece = inline({ ...run, text: word }, word, measure);
      if (current.length > 0 && used + piece.width - current[0].leadingCut - piece.trailingCut > width) {
        lines.push({ inlines: current, brokenAfter: false });
        current = [];
        used = 0;
      }
      current.push(piece);
      used += piece.width;
    }
    // A text that ends with a line break opens no empty line after it.
    if (!(part === "" && index === parts.length - 1 && index > 0)) lines.push({ inlines: current, brokenAfter: false });
  });
  return lines;
}

// ---------------------------------------------------------------- elements

function children(node: PlainRecord): PlainRecord[] {
  return Array.isArray(node.children) ? node.children.filter(isPlainRecord) : [];
}

const UPPER = new Set<string>();
const LOWER = new Set<string>();

function isUpperElement(element: string): boolean {
  if (UPPER.has(element)) return true;
  if (LOWER.has(element)) return false;
  const upper = isScreenplayElementName(element) && elementDefaults(element).upper;
  (upper ? UPPER : LOWER).add(element);
  return upper;
}

/** One text node as a run; capitals where the element prints in capitals. */
export function pdfTextRun(node: PlainRecord, element: string): PdfTextRun {
  const format = Number.isInteger(node.format) ? (node.format as number) : 0;
  const text = typeof node.text === "string" ? node.text : "";
  const run: PdfTextRun = {
    text: isUpperElement(element) ? text.toUpperCase() : text,
    bold: (format & IS_BOLD) !== 0,
    italics: (format & IS_ITALIC) !== 0,
  };
  if (format & IS_UNDERLINE) run.decoration = "underline";
  else if (format & IS_STRIKETHROUGH) run.decoration = "lineThrough";
  if (typeof node.style === "string" && node.style !== "") {
    const css = parseStyleString(node.style);
    if (css["background-color"]) run.background = css["background-color"];
    if (css.color) run.color = css.color;
  }
  return run;
}

/**
 * An element's printed lines, broken where the page flow's count breaks
 * them. Each run's pieces go whole; the capitals of a heading or a cue are
 * made after cutting, since a capital can be longer than its letter.
 */
function elementLines(element: PlainRecord, width: number, measure: Measure): Line[] {
  const name = String(element.element);
  const styles = isPlainRecord(element.styles) ? element.styles : {};
  const lyric = styles.lyric === true;
  const parts = children(element).filter((child) => child.type === "linebreak" || child.type === "text");
  const texts = parts.map((child) => (child.type === "linebreak" ? null : typeof child.text === "string" ? child.text : ""));
  const starts = wrapStarts(texts, width);
  const upper = isUpperElement(name);
  const lines: Line[] = [];
  let current: Inline[] = [];
  const endLine = (brokenAfter: boolean) => {
    lines.push({ inlines: current, brokenAfter });
    current = [];
  };
  let next = 0;
  parts.forEach((child, k) => {
    const text = texts[k];
    if (text === null) {
      endLine(true);
      return;
    }
    const run = pdfTextRun(child, name);
    // Lyrics print in italics.
    if (lyric) run.italics = true;
    const piece = (from: number, to?: number): Inline => {
      const cut = from === 0 && to === undefined ? run.text : upper ? text.slice(from, to).toUpperCase() : text.slice(from, to);
      return inline(run, cut, measure);
    };
    let from = 0;
    for (; next < starts.length && starts[next].child === k; next++) {
      const at = starts[next].char as number;
      if (at > from) current.push(piece(from, at));
      endLine(true);
      from = at;
    }
    current.push(piece(from));
  });
  if (current.length > 0) endLine(false);
  return lines;
}

// ---------------------------------------------------------------- blocks

/**
 * A paragraph or a row of columns: rows of placed lines, all at one pitch,
 * placed in the text area as it stands when the block's turn comes.
 */
interface Block {
  above: number;
  breakBefore: boolean;
  place: (area: Area) => PlacedLine[];
}

const EMPTY_LINE: PlacedLine = { texts: [], fills: NONE, strokes: NONE };

/** Rows side by side: row k of the block holds row k of every column. */
function besideEachOther(columns: PlacedLine[][]): PlacedLine[] {
  const height = Math.max(0, ...columns.map((column) => column.length));
  const rows: PlacedLine[] = [];
  for (let k = 0; k < height; k++) {
    const row: PlacedLine = { texts: [], fills: [], strokes: [] };
    for (const column of columns) {
      const line = column[k] ?? EMPTY_LINE;
      row.texts.push(...line.texts);
      row.fills.push(...line.fills);
      row.strokes.push(...line.strokes);
    }
    rows.push(row);
  }
  return rows;
}

function alignmentOf(value: unknown): Alignment {
  return value === "center" || value === "right" ? value : "left";
}

/** The text area: its left edge and width. */
interface Area {
  left: number;
  width: number;
}

/** What the body's blocks are made with. */
interface BodyKit {
  settings: ScriptSettings;
  styles: Record<string, ParagraphStyle>;
  measure: Measure;
}

/**
 * Places a paragraph inside its side margins. The area is moved in and back
 * out by adding and taking away, as the page's first layout did it: its
 * positions then agree with the old ones to the last bit, which decides how
 * a position halfway between two printed digits rounds.
 */
function within<T>(area: Area, left: number, right: number, place: (inner: Area) => T): T {
  area.left += left;
  area.width -= left + right;
  const placed = place({ left: area.left, width: area.width });
  area.left += -left;
  area.width -= -left + -right;
  return placed;
}

function styledLines(lines: Line[], style: ParagraphStyle, area: Area): PlacedLine[] {
  return within(area, style.margin[0], style.margin[2], (inner) => lines.map((line) => placeLine(line, inner.left, inner.width, style.alignment)));
}

const PLAIN = { bold: false, italics: false } as const;

/** The lines of a plain text in a style, broken at spaces to fit. */
function plainLines(text: string, style: ParagraphStyle, area: Area, measure: Measure): PlacedLine[] {
  return within(area, style.margin[0], style.margin[2], (inner) =>
    wordLines(text, PLAIN, inner.width, measure).map((line) => placeLine(line, inner.left, inner.width, style.alignment)),
  );
}

/** The CONT'D or (MORE) line: one plain run in the style named. */
function contdBlock(text: string, style: ParagraphStyle, measure: Measure): Block {
  return { above: style.margin[1], breakBefore: false, place: (area) => plainLines(text, style, area, measure) };
}

const trimmed = (width: number, lead: number, trail: number) => Math.max(0, width - lead - trail);

/** The narrowest and widest a column of these lines can be: its longest piece, its longest line. */
function minMaxWidth(lines: Line[]): [number, number] {
  let min = 0;
  let max = 0;
  for (const line of lines) {
    let width = 0;
    const lead = line.inlines.length > 0 ? line.inlines[0].leadingCut : 0;
    for (const piece of line.inlines) {
      min = Math.max(min, trimmed(piece.width, piece.leadingCut, piece.trailingCut));
      width += piece.width;
      max = Math.max(max, trimmed(width, lead, piece.trailingCut));
    }
    if (line.brokenAfter) max = Math.max(max, trimmed(width, lead, 0));
  }
  return [min, max];
}

/**
 * Lines set again in a narrower column: a piece that does not fit opens the
 * next line, unless it goes on a word of the piece before it. A line break
 * stays with the piece it ends.
 */
function narrowed(lines: Line[], width: number): Line[] {
  const out: Line[] = [];
  for (const line of lines) {
    let current: Inline[] = [];
    let widths = 0;
    for (const piece of line.inlines) {
      const last = current[current.length - 1];
      const glued = last !== undefined && /\S$/.test(last.text) && /^\S/.test(piece.text);
      if (last !== undefined && !glued && widths + piece.width - current[0].leadingCut - piece.trailingCut > width) {
        out.push({ inlines: current, brokenAfter: false });
        current = [];
        widths = 0;
      }
      current.push(piece);
      widths += piece.width;
    }
    out.push({ inlines: current, brokenAfter: line.brokenAfter });
  }
  return out;
}

/**
 * A heading between its numbers, in three columns: the left number starts
 * halfway between the paper's edge and the heading, the heading's column is
 * as wide as its longest line as far as the numbers leave room, and the
 * right number ends at the text area's right edge.
 */
function numberedHeadingRows(lines: Line[], number: string, style: ParagraphStyle, kit: BodyKit, area: Area): PlacedLine[] {
  return within(area, style.margin[0], style.margin[2], (inner) => numberedHeadingColumns(lines, number, kit, inner));
}

function numberedHeadingColumns(lines: Line[], number: string, kit: BodyKit, inner: Area): PlacedLine[] {
  const { styles, measure } = kit;
  const numberLine = (): Line[] => wordLines(number, PLAIN, Infinity, measure);
  const [numberMin, numberMax] = minMaxWidth(numberLine());
  const [headingMin, headingMax] = minMaxWidth(lines);
  let headingWidth: number;
  if (headingMin + numberMin >= inner.width) headingWidth = headingMin;
  else if (headingMax + numberMax < inner.width) headingWidth = headingMax;
  else headingWidth = headingMin + ((headingMax - headingMin) * (inner.width - (headingMin + numberMin))) / (headingMax + numberMax - (headingMin + numberMin));
  const numberWidth = headingMin + numberMin >= inner.width ? numberMin : inner.width - headingWidth;
  const leftNumber = plainLines(number, styles.scene_num_left, { left: inner.left, width: 0 }, measure);
  const heading = narrowed(lines, headingWidth).map((line) => placeLine(line, inner.left, headingWidth, "left"));
  const rightNumber = numberLine().map((line) => placeLine(line, inner.left + headingWidth, numberWidth, "right"));
  return besideEachOther([leftNumber, heading, rightNumber]);
}

function dualEntries(node: PlainRecord): PlainRecord[] {
  return Array.isArray(node.screenplayElementsJSON) ? node.screenplayElementsJSON.filter(isPlainRecord) : [];
}

/** The column of each entry of a dual dialogue: each cue opens the next column. */
function dualColumnOf(entries: PlainRecord[]): number[] {
  let column = -1;
  return entries.map((entry) => {
    if (entry.element === "character") column++;
    if (column < 0 || column > 1) throw new Error("dual dialogue entry without a column: the block must hold a cue first and at most two cues");
    return column;
  });
}

/** The two columns of a dual dialogue, side by side. */
function dualDialogueRows(node: PlainRecord, kit: BodyKit, outer: Area): PlacedLine[] {
  return within(outer, 0, 0, (area) => dualDialogueColumns(node, kit, area));
}

function dualDialogueColumns(node: PlainRecord, kit: BodyKit, area: Area): PlacedLine[] {
  const { styles, measure, settings } = kit;
  const columnWidth = (area.width - DUAL_COLUMN_GAP) / 2;
  const second = area.left + columnWidth + DUAL_COLUMN_GAP;
  const columns: PlacedLine[][] = [[], []];
  const ends: (PlainRecord | undefined)[] = [undefined, undefined];
  const entries = dualEntries(node);
  const columnOf = dualColumnOf(entries);
  const columnAreas: Area[] = [
    { left: area.left, width: columnWidth },
    { left: second, width: columnWidth },
  ];
  entries.forEach((entry, index) => {
    const element = String(entry.element);
    const column = columnOf[index];
    const shown = shownEntry(entry as unknown as SerializedScreenplayElement) as unknown as PlainRecord;
    const lines = elementLines(shown, dualEntryChars(element, settings.pages), measure);
    const style = styles[`${element}_dual`];
    columns[column].push(...(style === undefined ? lines.map((line) => placeLine(line, columnAreas[column].left, columnWidth, "left")) : styledLines(lines, style, columnAreas[column])));
    ends[column] = entry;
  });
  // A column cut at a page end goes on in the next piece of the block.
  ends.forEach((last, index) => {
    if (last !== undefined && endsWithMore([last as unknown as SerializedScreenplayElement])) {
      columns[index].push(...plainLines("(MORE)", styles.character_dual, columnAreas[index], measure));
    }
  });
  return besideEachOther(columns);
}

const NO_STYLE: ParagraphStyle = { margin: [0, 0, 0, 0], alignment: "left" };

/** The page flow's characters per line of an element. */
function elementWidth(element: PlainRecord, settings: ScriptSettings): number {
  return charsPerLineOf(String(element.element), isPlainRecord(element.styles) ? element.styles : {}, settings.pages, settings.elements);
}

/**
 * The block of one child of a page. The first node of a page takes its
 * style's "_top" form (no space above) unless it continues a speech; scene
 * headings carry their number when one is given.
 */
function nodeBlock(node: PlainRecord, opensPage: boolean, sceneNumber: string | null, kit: BodyKit): { block: Block; styleName?: string } {
  const { styles, measure, settings } = kit;
  const suffix = opensPage ? "_top" : "";
  const styled = (name: string): ParagraphStyle => styles[`${name}${suffix}`] ?? NO_STYLE;
  const nothing = (): PlacedLine[] => [];
  if (node.type === "screenplay_element") {
    const element = String(node.element);
    const lines = elementLines(node, elementWidth(node, settings), measure);
    if (element === "custom") {
      const own = isPlainRecord(node.styles) ? node.styles : {};
      const style: ParagraphStyle = {
        margin: [points(own.marginLeft), Number(own.topMargin) > 0 ? ELEMENT_SPACE_ABOVE : 0, points(own.marginRight), 0],
        alignment: alignmentOf(own.align),
      };
      return { block: { above: style.margin[1], breakBefore: false, place: (area) => styledLines(lines, style, area) } };
    }
    const style = styled(element);
    const place =
      element === "scene" && sceneNumber !== null
        ? (area: Area) => numberedHeadingRows(lines, sceneNumber, style, kit, area)
        : (area: Area) => styledLines(lines, style, area);
    return { block: { above: style.margin[1], breakBefore: false, place }, styleName: `${element}${suffix}` };
  }
  if (node.type === "dual_dialogue") {
    // A block that cannot be laid out fails now, before anything is written.
    dualColumnOf(dualEntries(node));
    return {
      block: { above: styled("dual_dialogue").margin[1], breakBefore: false, place: (area) => dualDialogueRows(node, kit, area) },
      styleName: `dual_dialogue${suffix}`,
    };
  }
  if (node.type === "page_break") return { block: { above: 0, breakBefore: false, place: nothing }, styleName: `page_break${suffix}` };
  return { block: { above: 0, breakBefore: false, place: nothing } };
}

/** A heading's own number when it has one, else the counted one. */
function sceneNumberOf(node: PlainRecord, counted: number): string {
  const own = isPlainRecord(node.styles) ? node.styles.sceneNumber : undefined;
  return typeof own === "string" && own.trim() !== "" ? own.trim() : String(counted);
}

/** The body: every document page with its continuation lines. */
function bodyBlocks(document: unknown, kit: BodyKit): Block[] {
  const { settings, styles, measure } = kit;
  const root = isPlainRecord(document) && isPlainRecord(document.root) ? document.root : {};
  const pages = children(root);
  const blocks: Block[] = [];
  let counter: number | null = settings.showSceneNumbers ? 1 : null;
  pages.forEach((page, pageIndex) => {
    const splitTop = page.splitTop === true;
    if (splitTop) {
      const cue = typeof page.contdCharacter === "string" ? page.contdCharacter : "";
      const line = contdBlock(contdText(cue), styles.contd_character, measure);
      line.breakBefore = pageIndex > 0;
      blocks.push(line);
    }
    children(page).forEach((node, nodeIndex) => {
      // After the CONT'D line the continuation reads as an ordinary element.
      const opensPage = nodeIndex === 0 && !splitTop;
      const isHeading = node.type === "screenplay_element" && node.element === "scene";
      const number = counter !== null && isHeading ? sceneNumberOf(node, counter) : null;
      const { block, styleName } = nodeBlock(node, opensPage, number, kit);
      if (nodeIndex === 0 && !splitTop && pageIndex > 0) block.breakBefore = true;
      if (counter !== null && styleName?.startsWith("scene")) counter++;
      blocks.push(block);
    });
    if (page.splitBottom === true) blocks.push(contdBlock("(MORE)", styles.contd_character, measure));
  });
  return blocks;
}

// ---------------------------------------------------------------- title page

/** The title page: centred lines in the flow, the contact block at the foot of the paper. */
export function pdfTitlePage(settings: ScriptSettings, measure: Measure = monospaceMeasure): { blocks: Block[]; contact: { top: number; rows: PlacedLine[] } | null } {
  const page = settings.titlePage;
  const centred = (text: string, above: number, run: Omit<PdfTextRun, "text"> = PLAIN): Block => ({
    above,
    breakBefore: false,
    place: (area) =>
      within(area, 0, 0, (inner) => wordLines(String(text ?? ""), run, inner.width, measure).map((line) => placeLine(line, inner.left, inner.width, "center"))),
  });
  const titleRun: Omit<PdfTextRun, "text"> = { bold: page.boldTitle === true, italics: false };
  if (page.underlineTitle) titleRun.decoration = "underline";
  const blocks = [centred(page.title, 240, titleRun), centred(page.byText, 24), centred(page.author, 12)];
  if (page.basedOn) {
    blocks.push(centred(page.basedAuthor !== "" ? `${page.basedText} by` : page.basedText, 36));
    blocks.push(centred(page.basedAuthor, 12));
  }

  const contact: string[] = [];
  if (page.includeAddress) contact.push(page.address1, page.address2);
  if (page.includePhone) contact.push(page.phone);
  if (page.includeEmail) contact.push(page.email);
  const lines = contact.filter((line) => typeof line === "string" && line.length >= 2);
  if (lines.length === 0) return { blocks, contact: null };
  const height = pageSize(settings.pages.size).height;
  const top = points(height - Number(settings.pages.marginBottom)) - FONT_SIZE * lines.length;
  // Lines are a little taller than 12 points: without a bottom margin the
  // last one would not fit on the paper.
  const lastTop = paperOf(settings)[1] - LINE_PITCH * lines.length;
  const alignment = alignmentOf(page.footerAlign);
  // Placed there, the block spans from its left edge to the right page margin.
  const left = points(settings.pages.marginLeft);
  const width = paperOf(settings)[0] - left - points(settings.pages.marginRight);
  const rows = wordLines(lines.map((line) => `${line}\n`).join(""), PLAIN, width, measure).map((line) => placeLine(line, left, width, alignment));
  return { blocks, contact: { top: Math.min(top, lastTop), rows } };
}

// ---------------------------------------------------------------- pages

/** The writer's standard papers, in points. */
const PAPER: Readonly<Record<string, [number, number]>> = { letter: [612, 792], a4: [595.28, 841.89] };

function paperOf(settings: ScriptSettings): [number, number] {
  return PAPER[pageSize(settings.pages.size).size] ?? PAPER.letter;
}

function textArea(settings: ScriptSettings): Area {
  const left = points(settings.pages.marginLeft);
  return { left, width: paperOf(settings)[0] - left - points(settings.pages.marginRight) };
}

function newPage(): PdfPage {
  return { fills: [], texts: [], strokes: [] };
}

/** Underlines sit below the baseline, lines through at the middle of small letters. */
const DECORATION_OFFSET = {
  underline: FONT_ASCENT + (LINE_PITCH - FONT_ASCENT) * 0.45,
  lineThrough: FONT_ASCENT - FONT_ASCENT * 0.25,
} as const;
const DECORATION_THICKNESS = 0.5 + Math.floor(Math.max(FONT_SIZE - 8, 0) / 2) * 0.12;

function putRow(page: PdfPage, row: PlacedLine, top: number): void {
  for (const fill of row.fills) page.fills.push({ x: fill.x, y: top, width: fill.width, height: LINE_PITCH, color: fill.color });
  if (row.texts.length > 0) page.texts.push({ y: top, items: row.texts });
  for (const stroke of row.strokes) {
    const y = top + DECORATION_OFFSET[stroke.decoration] - DECORATION_THICKNESS / 2;
    page.strokes.push({ x: stroke.x, y, width: stroke.width, height: DECORATION_THICKNESS, color: stroke.color });
  }
}

/**
 * The page description: every block in turn from the top margin down, a new
 * PDF page where a block asks for one and where a line would run past the
 * paper's bottom edge; then the page numbers.
 */
export function buildPdfDocument(document: unknown, settings: ScriptSettings, measure: Measure = monospaceMeasure): PdfPlan {
  const styles = pdfStyles(settings);
  const paper = paperOf(settings);
  const top = points(settings.pages.marginTop);
  const title = pdfTitlePage(settings, measure);
  const body = bodyBlocks(document, { settings, styles, measure });
  // The title page ends with a page break: the body opens the second PDF page.
  if (body.length > 0) body[0].breakBefore = true;

  const pages: PdfPage[] = [newPage()];
  let page = pages[0];
  let y = top;
  // Each page starts with the whole text area afresh.
  let area = textArea(settings);
  const turn = () => {
    page = newPage();
    pages.push(page);
    y = top;
    area = textArea(settings);
  };
  for (const block of [...title.blocks, ...body]) {
    if (block.breakBefore) turn();
    y += block.above;
    for (const row of block.place(area)) {
      if (y + LINE_PITCH > paper[1] + 1e-6 && y > top) turn();
      putRow(page, row, y);
      y += LINE_PITCH;
    }
  }
  if (title.contact !== null) title.contact.rows.forEach((row, k) => putRow(pages[0], row, title.contact!.top + k * LINE_PITCH));

  // The title page and the script's first page carry no number.
  const right = paper[0] - points(settings.pages.marginRight);
  pages.forEach((printed, index) => {
    if (index < 2) return;
    const number = `${index}.`;
    printed.texts.unshift({ y: 36, items: [{ x: right - measure(number, 0), text: number, face: 0 }] });
  });

  const info: PdfPlan["info"] = {};
  if (settings.titlePage.title !== "") info.title = settings.titlePage.title;
  if (settings.titlePage.author !== "") info.author = settings.titlePage.author;
  return { paper, info, pages };
}
