// The display HTML of an element's runs, as a dual dialogue stores and shows
// it. Markup is only ever produced here, from runs with escaped text, so
// stored HTML from a file is read for its runs and never shown as it stands.
import { $isLineBreakNode, $isTextNode, type LexicalNode } from "lexical";
import { isPlainRecord } from "../records/deep";
import { EditorTheme } from "./editor-theme";
import { cleanRunStyle } from "./outside-styles";

export interface DisplayRun {
  text: string;
  format: number;
  style: string;
}

/** A text run, or null for a line break. */
export type DisplayPiece = DisplayRun | null;

const BOLD = 1;
const ITALIC = 2;
const STRIKETHROUGH = 4;
const UNDERLINE = 8;
const CODE = 16;
const SUBSCRIPT = 32;
const SUPERSCRIPT = 64;
const HIGHLIGHT = 128;

const textTheme = EditorTheme.text as Record<string, string>;

/** Theme classes of a run's formats, in the order the editor writes them. */
export function formatClasses(format: number): string {
  const both = (format & UNDERLINE) !== 0 && (format & STRIKETHROUGH) !== 0;
  const names: string[] = [];
  if (both) names.push(textTheme.underlineStrikethrough);
  if (format & BOLD) names.push(textTheme.bold);
  if (format & CODE) names.push(textTheme.code);
  if (format & ITALIC) names.push(textTheme.italic);
  if (format & STRIKETHROUGH && !both) names.push(textTheme.strikethrough);
  if (format & UNDERLINE && !both) names.push(textTheme.underline);
  return names.join(" ");
}

function escapeText(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/\u00a0/g, "&nbsp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function escapeAttribute(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/\u00a0/g, "&nbsp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function outerTag(format: number): string | null {
  if (format & CODE) return "code";
  if (format & HIGHLIGHT) return "mark";
  if (format & SUBSCRIPT) return "sub";
  if (format & SUPERSCRIPT) return "sup";
  return null;
}

function innerTag(format: number): string {
  if (format & BOLD) return "strong";
  if (format & ITALIC) return "em";
  return "span";
}

function pieceHtml(piece: DisplayPiece): string {
  if (piece === null) return "<br>";
  const outer = outerTag(piece.format);
  const inner = innerTag(piece.format);
  const classes = formatClasses(piece.format);
  const classAttr = classes ? ` class="${escapeAttribute(classes)}"` : "";
  const style = cleanRunStyle(piece.style);
  const styleAttr = style ? ` style="${escapeAttribute(style)}"` : "";
  const text = escapeText(piece.text);
  if (outer === null) return `<${inner}${classAttr}${styleAttr}>${text}</${inner}>`;
  const spellcheck = outer === "code" ? ' spellcheck="false"' : "";
  return `<${outer}${spellcheck}${styleAttr}><${inner}${classAttr}>${text}</${inner}></${outer}>`;
}

export function piecesHtml(pieces: readonly DisplayPiece[]): string {
  return pieces.map(pieceHtml).join("");
}

/** The runs and line breaks of an element node's children. */
export function piecesFromNodes(children: readonly LexicalNode[]): DisplayPiece[] {
  const pieces: DisplayPiece[] = [];
  for (const child of children) {
    if ($isLineBreakNode(child)) pieces.push(null);
    else if ($isTextNode(child)) pieces.push({ text: child.getTextContent(), format: child.getFormat(), style: child.getStyle() });
  }
  return pieces;
}

/** The runs and line breaks of an element's stored children JSON. */
export function piecesFromJSON(children: unknown): DisplayPiece[] {
  if (!Array.isArray(children)) return [];
  const pieces: DisplayPiece[] = [];
  for (const child of children) {
    if (!isPlainRecord(child)) continue;
    if (child.type === "linebreak") pieces.push(null);
    else if (typeof child.text === "string") {
      pieces.push({
        text: child.text,
        format: Number.isInteger(child.format) ? (child.format as number) : 0,
        style: cleanRunStyle(child.style),
      });
    }
  }
  return pieces;
}

const TAG_FORMATS: Record<string, number> = { STRONG: BOLD, EM: ITALIC, CODE, MARK: HIGHLIGHT, SUB: SUBSCRIPT, SUP: SUPERSCRIPT, SPAN: 0 };

const CLASS_FORMATS: Record<string, number> = {
  [textTheme.bold]: BOLD,
  [textTheme.italic]: ITALIC,
  [textTheme.underline]: UNDERLINE,
  [textTheme.strikethrough]: STRIKETHROUGH,
  [textTheme.underlineStrikethrough]: UNDERLINE | STRIKETHROUGH,
  [textTheme.code]: CODE,
};

function elementFormat(element: Element): number {
  let format = TAG_FORMATS[element.tagName] ?? 0;
  for (const name of Array.from(element.classList)) format |= CLASS_FORMATS[name] ?? 0;
  return format;
}

/** Text of a run element, taken only through the tags the editor writes. */
function runText(element: Element): { text: string; format: number } | null {
  let text = "";
  let format = elementFormat(element);
  for (const child of Array.from(element.childNodes)) {
    if (child.nodeType === 3) text += child.textContent ?? "";
    else if (child.nodeType === 1 && (child as Element).tagName in TAG_FORMATS) {
      const inner = runText(child as Element);
      if (inner) {
        text += inner.text;
        format |= inner.format;
      }
    }
  }
  return { text, format };
}

/**
 * The runs of stored display HTML. The text is parsed into an inert document
 * (nothing in it loads or runs) and only the editor's own tags are read; any
 * other element is dropped with its content.
 */
export function piecesFromHtml(html: unknown): DisplayPiece[] {
  if (typeof html !== "string" || html === "") return [];
  const body = new DOMParser().parseFromString(html, "text/html").body;
  const pieces: DisplayPiece[] = [];
  for (const node of Array.from(body.childNodes)) {
    if (node.nodeType === 3) {
      pieces.push({ text: node.textContent ?? "", format: 0, style: "" });
      continue;
    }
    if (node.nodeType !== 1) continue;
    const element = node as Element;
    if (element.tagName === "BR") pieces.push(null);
    else if (element.tagName in TAG_FORMATS) {
      const run = runText(element)!;
      pieces.push({ text: run.text, format: run.format, style: cleanRunStyle(element.getAttribute("style")) });
    }
  }
  return pieces;
}
