// The page description of a screenplay PDF: a title page, then one PDF page
// per document page, repeating the pagination stored in the document.
import type { Content, ContentColumns, ContentText, TDocumentDefinitions } from "pdfmake/interfaces";
import { contdText } from "../document/page-node";
import { isPlainRecord, type PlainRecord } from "../records/deep";
import type { ScriptSettings } from "../records/script-settings";
import { elementDefaults, pageSize } from "../records/theme-tables";
import { isScreenplayElementName } from "../records/element-name";
import { charsPerLineOf, wrapStarts } from "../layout/line-measure";
import { dualEntryChars } from "../layout/dual-split";
import { endsWithMore, shownEntry } from "../document/dual-marks";
import type { SerializedScreenplayElement } from "../document/editor-state-json";
import {
  DUAL_COLUMN_GAP,
  ELEMENT_SPACE_ABOVE,
  FONT_SIZE,
  IS_BOLD,
  IS_ITALIC,
  IS_STRIKETHROUGH,
  IS_UNDERLINE,
  LINE_HEIGHT,
  LINE_PITCH,
  parseStyleString,
  pdfStyles,
  points,
  type Alignment,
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

/** One run of a paragraph: styled text, or a line break. */
export type PdfRun = PdfTextRun | "\n";

/** A run of a wrapped paragraph: a whole piece of one printed line, or the end of a line. */
type WrappedRun = (PdfTextRun & { noWrap: true }) | "\n";

/** A piece of one printed line: the writer takes it whole, without looking for breaks in it. */
function linePiece(run: PdfTextRun, text: string): WrappedRun {
  const piece: PdfTextRun & { noWrap: true } = { text, bold: run.bold, italics: run.italics, noWrap: true };
  if (run.decoration !== undefined) piece.decoration = run.decoration;
  if (run.background !== undefined) piece.background = run.background;
  if (run.color !== undefined) piece.color = run.color;
  return piece;
}

/** Characters per printed line of an element, as the page flow wraps it. */
export type LineWidth = (element: PlainRecord, inColumn?: boolean) => number;

function children(node: PlainRecord): PlainRecord[] {
  return Array.isArray(node.children) ? node.children.filter(isPlainRecord) : [];
}

function isUpperElement(element: string): boolean {
  return isScreenplayElementName(element) && elementDefaults(element).upper;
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

/** The runs of an element's children; anything but text and line breaks is skipped. */
function elementRuns(element: PlainRecord): PdfRun[] {
  const name = String(element.element);
  const runs: PdfRun[] = [];
  for (const child of children(element)) {
    if (child.type === "linebreak") runs.push("\n");
    else if (child.type === "text") runs.push(pdfTextRun(child, name));
  }
  return runs;
}

/**
 * The runs of an element wrapped where the page flow wraps it, so that the
 * printed lines are the lines it counted. Each piece of a line goes whole
 * (the writer measures and draws a line, not every word) and each line ends
 * with a line break of its own.
 */
function wrappedRuns(element: PlainRecord, width: number): WrappedRun[] {
  const name = String(element.element);
  const parts = children(element).filter((child) => child.type === "linebreak" || child.type === "text");
  const texts = parts.map((child) => (child.type === "linebreak" ? null : typeof child.text === "string" ? child.text : ""));
  const starts = wrapStarts(texts, width);
  const upper = isUpperElement(name);
  const runs: WrappedRun[] = [];
  let next = 0;
  parts.forEach((child, k) => {
    const text = texts[k];
    if (text === null) {
      runs.push("\n");
      return;
    }
    const run = pdfTextRun(child, name);
    // Cut before the capitals: a capital can be longer than its letter.
    const piece = (from: number, to?: number): WrappedRun =>
      linePiece(run, from === 0 && to === undefined ? run.text : upper ? text.slice(from, to).toUpperCase() : text.slice(from, to));
    let from = 0;
    for (; next < starts.length && starts[next].child === k; next++) {
      const at = starts[next].char as number;
      if (at > from) runs.push(piece(from, at));
      runs.push("\n");
      from = at;
    }
    runs.push(piece(from));
  });
  return runs;
}

// An empty text would still take a line; an empty list takes no height at all.
function noText(): ContentText["text"] {
  return [];
}

function alignmentOf(value: unknown): Alignment {
  return value === "center" || value === "right" ? value : "left";
}

function paperName(settings: ScriptSettings): string {
  return pageSize(settings.pages.size).size.toUpperCase();
}

/** The paper heights in points of the writer's standard pages. */
const PAPER_HEIGHT: Readonly<Record<string, number>> = { LETTER: 792, A4: 841.89 };

/**
 * A heading flanked by its number on both sides, in three columns: the
 * heading column is as wide as its unwrapped text, as far as the numbers
 * leave room, and the last column right-aligns the number at the text area's
 * right edge.
 */
function numberedHeading(runs: ContentText["text"], sceneNumber: number): ContentColumns {
  const number = String(sceneNumber);
  return {
    columns: [
      { width: 0, text: number, style: "scene_num_left" },
      { width: "auto", text: runs },
      { width: "*", text: number, style: "scene_num_right" },
    ],
    columnGap: 0,
    style: "scene",
  };
}

/** The columns of a dual dialogue: each cue opens the next column. */
function dualDialogueColumns(node: PlainRecord, lineWidth?: LineWidth): Content[][] {
  const columns: Content[][] = [[], []];
  const ends: (PlainRecord | undefined)[] = [undefined, undefined];
  let column = -1;
  const entries = Array.isArray(node.screenplayElementsJSON) ? node.screenplayElementsJSON.filter(isPlainRecord) : [];
  for (const entry of entries) {
    const element = String(entry.element);
    if (element === "character") column++;
    if (column < 0 || column > 1) throw new Error("dual dialogue entry without a column: the block must hold a cue first and at most two cues");
    const shown = shownEntry(entry as unknown as SerializedScreenplayElement) as unknown as PlainRecord;
    const runs = lineWidth === undefined ? elementRuns(shown) : wrappedRuns(shown, lineWidth(shown, true));
    columns[column].push({ text: runs as ContentText["text"], style: `${element}_dual` });
    ends[column] = entry;
  }
  // A column cut at a page end goes on in the next piece of the block.
  ends.forEach((last, index) => {
    if (last !== undefined && endsWithMore([last as unknown as SerializedScreenplayElement])) columns[index].push(contdLine("(MORE)", "character_dual"));
  });
  return columns;
}

/**
 * The paragraph of one child of a page. The first node of a page takes the
 * "_top" style (no space above) and, after the first page, starts a new PDF
 * page. Scene headings carry the scene number when one is given.
 */
export function pdfNodeContent(
  node: PlainRecord,
  pageIndex: number,
  nodeIndex: number,
  sceneNumber: number | null,
  lineWidth?: LineWidth,
): Content {
  const opensPage = nodeIndex === 0;
  const suffix = opensPage ? "_top" : "";
  let paragraph: ContentText | ContentColumns;
  if (node.type === "screenplay_element") {
    const element = String(node.element);
    const runs = (lineWidth === undefined ? elementRuns(node) : wrappedRuns(node, lineWidth(node))) as ContentText["text"];
    if (element === "custom") {
      const styles = isPlainRecord(node.styles) ? node.styles : {};
      paragraph = {
        text: runs,
        margin: [points(styles.marginLeft), Number(styles.topMargin) > 0 ? ELEMENT_SPACE_ABOVE : 0, points(styles.marginRight), 0],
        alignment: alignmentOf(styles.align),
      };
    } else if (element === "scene" && sceneNumber !== null) {
      paragraph = { ...numberedHeading(runs, sceneNumber), style: `scene${suffix}` };
    } else {
      paragraph = { text: runs, style: `${element}${suffix}` };
    }
  } else if (node.type === "dual_dialogue") {
    const [left, right] = dualDialogueColumns(node, lineWidth);
    paragraph = {
      columns: [
        { width: "*", stack: left },
        { width: "*", stack: right },
      ],
      columnGap: DUAL_COLUMN_GAP,
      style: `dual_dialogue${suffix}`,
    };
  } else if (node.type === "page_break") {
    paragraph = { text: noText(), style: `page_break${suffix}` };
  } else {
    paragraph = { text: noText() };
  }
  if (opensPage && pageIndex > 0) paragraph.pageBreak = "before";
  return paragraph;
}

/** The title page paragraphs; the contact block sits at the foot of the paper. */
export function pdfTitlePage(settings: ScriptSettings): Content[] {
  const page = settings.titlePage;
  const centred = (text: string, above: number): Content => ({ text, alignment: "center", margin: [0, above, 0, 0] });
  const title: ContentText = { text: page.title, alignment: "center", margin: [0, 240, 0, 0], bold: page.boldTitle === true };
  if (page.underlineTitle) title.decoration = "underline";
  const paragraphs: Content[] = [title, centred(page.byText, 24), centred(page.author, 12)];
  if (page.basedOn) {
    paragraphs.push(centred(page.basedAuthor !== "" ? `${page.basedText} by` : page.basedText, 36));
    paragraphs.push(centred(page.basedAuthor, 12));
  }

  const contact: string[] = [];
  if (page.includeAddress) contact.push(page.address1, page.address2);
  if (page.includePhone) contact.push(page.phone);
  if (page.includeEmail) contact.push(page.email);
  const lines = contact.filter((line) => typeof line === "string" && line.length >= 2);
  if (lines.length === 0) {
    paragraphs.push({ text: noText() });
  } else {
    const left = points(settings.pages.marginLeft);
    const height = pageSize(settings.pages.size).height;
    const top = points(height - Number(settings.pages.marginBottom)) - FONT_SIZE * lines.length;
    // Lines are a little taller than 12 points: without a bottom margin the
    // last one would not fit on the paper, and the writer would carry it onto
    // the script's first page.
    const lastTop = PAPER_HEIGHT[paperName(settings)] - LINE_PITCH * lines.length;
    paragraphs.push({
      text: lines.map((line) => `${line}\n`).join(""),
      absolutePosition: { x: left, y: Math.min(top, lastTop) },
      // Placed there, the block spans from its left edge to the right page margin.
      alignment: alignmentOf(page.footerAlign),
    });
  }
  return paragraphs;
}

function contdLine(text: string, style = "contd_character"): ContentText {
  return { text: [{ text, bold: false, italics: false }], style };
}

/** The page flow's characters per line for the script's geometry. */
function pageFlowWidth(settings: ScriptSettings): LineWidth {
  return (element, inColumn) =>
    inColumn
      ? dualEntryChars(String(element.element), settings.pages)
      : charsPerLineOf(String(element.element), isPlainRecord(element.styles) ? element.styles : {}, settings.pages, settings.elements);
}

/** The body: every document page with its continuation lines. */
function pdfBody(document: unknown, settings: ScriptSettings): Content[] {
  const root = isPlainRecord(document) && isPlainRecord(document.root) ? document.root : {};
  const pages = children(root);
  const lineWidth = pageFlowWidth(settings);
  const body: Content[] = [];
  let sceneNumber: number | null = settings.showSceneNumbers ? 1 : null;
  pages.forEach((page, pageIndex) => {
    const splitTop = page.splitTop === true;
    if (splitTop) {
      const cue = typeof page.contdCharacter === "string" ? page.contdCharacter : "";
      const line = contdLine(contdText(cue));
      if (pageIndex > 0) line.pageBreak = "before";
      body.push(line);
    }
    children(page).forEach((node, nodeIndex) => {
      const paragraph = pdfNodeContent(node, pageIndex, nodeIndex, sceneNumber, lineWidth) as { style?: string; pageBreak?: string };
      // After the CONT'D line the continuation reads as an ordinary element.
      if (nodeIndex === 0 && splitTop) {
        delete paragraph.pageBreak;
        if (paragraph.style?.endsWith("_top")) paragraph.style = paragraph.style.slice(0, -4);
      }
      if (sceneNumber !== null && paragraph.style?.startsWith("scene")) sceneNumber++;
      body.push(paragraph as Content);
    });
    if (page.splitBottom === true) body.push(contdLine("(MORE)"));
  });
  return body;
}

/** The whole page description for the PDF writer. */
export function buildPdfDocument(document: unknown, settings: ScriptSettings): TDocumentDefinitions {
  const body = pdfBody(document, settings);
  // The title page ends with a page break: the body opens the second PDF page.
  if (body.length > 0) (body[0] as { pageBreak?: string }).pageBreak = "before";
  const marginRight = points(settings.pages.marginRight);
  const info: TDocumentDefinitions["info"] = {};
  if (settings.titlePage.title !== "") info.title = settings.titlePage.title;
  if (settings.titlePage.author !== "") info.author = settings.titlePage.author;
  return {
    pageSize: paperName(settings) as "LETTER" | "A4",
    pageOrientation: "portrait",
    pageMargins: [points(settings.pages.marginLeft), points(settings.pages.marginTop), marginRight, 0],
    defaultStyle: { font: PDF_FONT_FAMILY, fontSize: FONT_SIZE, lineHeight: LINE_HEIGHT },
    info,
    // The page number line, laid over the whole paper: the writer's own header
    // area is only as tall as the top margin and drops a number that does not
    // fit in it. The title page and the script's first page carry no number.
    background: (currentPage: number) =>
      currentPage >= 3 ? { text: `${currentPage - 1}.`, alignment: "right", margin: [0, 36, marginRight, 0] } : null,
    styles: pdfStyles(settings),
    content: [...pdfTitlePage(settings), ...body],
  };
}
