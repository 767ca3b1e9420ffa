// Reading a Final Draft file (.fdx) into plain paragraphs. The XML is read
// by the web view's own parser; a file that declares a DOCTYPE (and with it
// entities) is refused before it is parsed.
import type { ScreenplayElementName } from "../records/element-name";
import type { TitlePage } from "../records/script-settings";
import { FORMAT_BOLD, FORMAT_ITALIC, FORMAT_UNDERLINE } from "./fountain-emphasis";
import type { ScriptChild } from "./script-paragraphs";

export const FORMAT_STRIKETHROUGH = 4;

/** Final Draft's style words and the text formats they stand for. */
export const FDX_STYLES: readonly [string, number][] = [
  ["Bold", FORMAT_BOLD],
  ["Italic", FORMAT_ITALIC],
  ["Underline", FORMAT_UNDERLINE],
  ["Strikeout", FORMAT_STRIKETHROUGH],
];

/** Paragraph types and the elements they are; any other type reads as action. */
export const FDX_TYPES: Readonly<Record<string, ScreenplayElementName>> = Object.freeze({
  "Scene Heading": "scene",
  Action: "action",
  Character: "character",
  Dialogue: "dialogue",
  Parenthetical: "parenthetical",
  Transition: "transition",
  Shot: "shot",
  General: "action",
});

export interface FdxParagraph {
  element: ScreenplayElementName;
  children: ScriptChild[];
  notes: string[];
  sceneNumber?: string;
  /** "left", "center" or "right": a General paragraph with its own alignment is centred or set text. */
  align?: string;
}

export type FdxBlock =
  | { kind: "paragraph"; paragraph: FdxParagraph; newPage: boolean }
  | { kind: "dual"; paragraphs: FdxParagraph[]; newPage: boolean };

export interface FdxScript {
  blocks: FdxBlock[];
  /** What the file's title page says, in the fields a script's title page holds. */
  titlePage: Partial<TitlePage> | null;
}

/** A file that is not a Final Draft script, or one the import will not read. */
export class NotFdx extends Error {}

const childElements = (parent: Element, name?: string): Element[] =>
  Array.from(parent.children).filter((child) => name === undefined || child.localName === name);

function formatOf(style: string | null): number {
  if (style === null) return 0;
  const words = style.split("+").map((word) => word.trim());
  let format = 0;
  for (const [word, bit] of FDX_STYLES) if (words.includes(word)) format |= bit;
  return format;
}

/** The runs of a paragraph's Text elements; a line feed inside one is a line break. */
function childrenOf(paragraph: Element): ScriptChild[] {
  const out: ScriptChild[] = [];
  for (const text of childElements(paragraph, "Text")) {
    const format = formatOf(text.getAttribute("Style"));
    const lines = (text.textContent ?? "").split(/\r\n|\r|\n/);
    lines.forEach((line, at) => {
      if (at > 0) out.push({ type: "linebreak" });
      if (line === "") return;
      const last = out[out.length - 1];
      if (last?.type === "text" && last.format === format) last.text += line;
      else out.push({ type: "text", text: line, format });
    });
  }
  return out;
}

const plainText = (paragraph: Element): string =>
  childElements(paragraph, "Text")
    .map((text) => text.textContent ?? "")
    .join("");

/** A note's text: its paragraphs, one line each. */
function noteText(note: Element): string {
  const paragraphs = childElements(note, "Paragraph");
  return (paragraphs.length > 0 ? paragraphs.map(plainText) : [note.textContent ?? ""]).join("\n");
}

const ALIGNMENTS: Readonly<Record<string, string>> = { Left: "left", Center: "center", Right: "right" };

function readParagraph(paragraph: Element): FdxParagraph {
  const type = paragraph.getAttribute("Type") ?? "";
  const read: FdxParagraph = {
    element: FDX_TYPES[type] ?? "action",
    children: childrenOf(paragraph),
    notes: childElements(paragraph, "ScriptNote").map(noteText),
  };
  const number = paragraph.getAttribute("Number");
  if (read.element === "scene" && number !== null && number.trim() !== "") read.sceneNumber = number.trim();
  const align = ALIGNMENTS[paragraph.getAttribute("Alignment") ?? ""];
  if (type === "General" && align !== undefined) {
    read.element = "custom";
    read.align = align;
  }
  return read;
}

const startsNewPage = (paragraph: Element) => paragraph.getAttribute("StartsNewPage") === "Yes";

/**
 * Notes kept beside the content, each on a range of the script's text: a
 * note goes to the paragraph its range starts in, counting every paragraph's
 * text and one for its end.
 */
function attachRangedNotes(root: Element, paragraphs: readonly { element: Element; read: FdxParagraph }[]): void {
  const starts: number[] = [];
  let at = 0;
  for (const { element } of paragraphs) {
    starts.push(at);
    at += plainText(element).length + 1;
  }
  for (const holder of childElements(root, "ScriptNotes")) {
    for (const note of childElements(holder, "ScriptNote")) {
      const start = Number.parseInt((note.getAttribute("Range") ?? "").split(",")[0], 10);
      if (!Number.isFinite(start) || paragraphs.length === 0) continue;
      let index = 0;
      while (index + 1 < starts.length && starts[index + 1] <= start) index++;
      paragraphs[index].read.notes.push(noteText(note));
    }
  }
}

/** Where a title page's paragraph stands and what it says. */
interface TitleLine {
  align: string;
  text: string;
  format: number;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const PHONE = /^[+()\d][\d\s().+-]{5,}$/;

/**
 * The title page's fields from its paragraphs, read as Final Draft lays them
 * out: the centred lines are the title, the credit ("Written by") and the
 * author in that order, with a "Based on" line for the source; lines at a
 * side are the contact.
 */
export function titlePageFromLines(lines: readonly TitleLine[]): Partial<TitlePage> | null {
  const centred = lines.filter((line) => line.align === "center" && line.text.trim() !== "");
  const side = lines.filter((line) => line.align !== "center" && line.text.trim() !== "");
  if (centred.length === 0 && side.length === 0) return null;
  const page: Partial<TitlePage> = {};
  const fields: ("title" | "byText" | "author")[] = ["title", "byText", "author"];
  for (const line of centred) {
    const text = line.text.trim();
    if (/^based on\b/i.test(text) && page.basedOn === undefined) {
      const source = text.replace(/^based on\s*/i, "");
      const by = source.lastIndexOf(" by ");
      page.basedOn = true;
      page.basedText = by < 0 ? source : source.slice(0, by);
      page.basedAuthor = by < 0 ? "" : source.slice(by + 4);
      continue;
    }
    const field = fields.shift();
    if (field === undefined) continue;
    page[field] = text;
    if (field === "title") {
      page.boldTitle = (line.format & FORMAT_BOLD) !== 0;
      page.underlineTitle = (line.format & FORMAT_UNDERLINE) !== 0;
    }
  }
  const contact = side.flatMap((line) => line.text.split("\n")).map((line) => line.trim()).filter((line) => line !== "");
  const addresses: string[] = [];
  for (const line of contact) {
    if (EMAIL.test(line) && page.email === undefined) {
      page.includeEmail = true;
      page.email = line;
    } else if (PHONE.test(line) && page.phone === undefined) {
      page.includePhone = true;
      page.phone = line;
    } else {
      addresses.push(line);
    }
  }
  if (addresses.length > 0) {
    page.includeAddress = true;
    page.address1 = addresses[0];
    page.address2 = addresses.slice(1).join(", ");
  }
  if (side.length > 0) page.footerAlign = side[0].align === "right" ? "right" : "left";
  return page;
}

function readTitlePage(root: Element): Partial<TitlePage> | null {
  const content = childElements(root, "TitlePage").flatMap((page) => childElements(page, "Content"))[0];
  if (content === undefined) return null;
  const lines = childElements(content, "Paragraph").map((paragraph): TitleLine => {
    const runs = childrenOf(paragraph);
    const first = runs.find((run) => run.type === "text");
    return {
      align: ALIGNMENTS[paragraph.getAttribute("Alignment") ?? ""] ?? "left",
      text: plainText(paragraph),
      format: first?.type === "text" ? first.format : 0,
    };
  });
  return titlePageFromLines(lines);
}

/** Whether the text declares a document type: such a file may define entities, which no script needs. */
function declaresDocumentType(text: string): boolean {
  const upper = text.toUpperCase();
  return upper.includes("<!DOCTYPE") || upper.includes("<!ENTITY");
}

/**
 * The script of a Final Draft file's text. Throws `NotFdx` for text that is
 * not well-formed XML, has no `FinalDraft` root or declares a document type.
 */
export function readFdx(text: string): FdxScript {
  if (typeof DOMParser !== "function") throw new Error("no XML parser here");
  if (declaresDocumentType(text)) throw new NotFdx("the file declares a document type");
  const doc = new DOMParser().parseFromString(text, "application/xml");
  if (doc.getElementsByTagName("parsererror").length > 0) throw new NotFdx("the file is not well-formed XML");
  if (doc.doctype !== null) throw new NotFdx("the file declares a document type");
  const root = doc.documentElement;
  if (root === null || root.localName !== "FinalDraft") throw new NotFdx("the file is not a Final Draft document");

  const blocks: FdxBlock[] = [];
  const read: { element: Element; read: FdxParagraph }[] = [];
  const take = (element: Element) => {
    const paragraph = readParagraph(element);
    read.push({ element, read: paragraph });
    return paragraph;
  };
  for (const content of childElements(root, "Content")) {
    for (const child of childElements(content)) {
      const dual = child.localName === "DualDialogue" ? child : child.localName === "Paragraph" ? childElements(child, "DualDialogue")[0] : undefined;
      if (dual !== undefined) {
        blocks.push({ kind: "dual", paragraphs: childElements(dual, "Paragraph").map(take), newPage: startsNewPage(child) });
      } else if (child.localName === "Paragraph") {
        blocks.push({ kind: "paragraph", paragraph: take(child), newPage: startsNewPage(child) });
      }
    }
  }
  attachRangedNotes(root, read);
  return { blocks, titlePage: readTitlePage(root) };
}
