// Writing the document and its title page as Fountain text.
import { $getRoot, $isElementNode, $isLineBreakNode, $isTextNode, type LexicalEditor, type LexicalNode } from "lexical";
import { $isDualDialogueNode } from "../document/dual-dialogue-node";
import { continuesDualDialogue, wholeDualEntries } from "../layout/dual-split";
import { $isPageBreakNode } from "../document/page-break-node";
import { $isScreenplayElementNode } from "../document/screenplay-element-node";
import { isPlainRecord } from "../records/deep";
import type { ScriptSettings } from "../records/script-settings";
import { classifyFountainLine, isBlankLine, isOutlineLine, type FountainLine } from "./fountain-classify";
import { FORMAT_BOLD, FORMAT_ITALIC, FORMAT_UNDERLINE } from "./fountain-emphasis";

/** Scene headings starting with one of these need no "." to be read back. */
export const SCENE_HEADING_PREFIXES: readonly string[] = ["INT", "EXT", "EST", "INT./EXT", "INT/EXT", "I/E"];

/** A child of an element as export sees it: a text run or a line break. */
export type FountainChild = { type: "text"; text: string; format: number } | { type: "linebreak" };

const MARKERS: readonly [number, string][] = [
  [FORMAT_BOLD, "**"],
  [FORMAT_ITALIC, "*"],
  [FORMAT_UNDERLINE, "_"],
];

const CLOSING = [...MARKERS].reverse();

/** Literal asterisks and underscores, so that they read back as text. */
function escapeMarkers(text: string): string {
  return text.replace(/[*_]/g, "\\$&");
}

function startsWithScenePrefix(text: string): boolean {
  const capitals = text.toUpperCase();
  return SCENE_HEADING_PREFIXES.some((prefix) => capitals.startsWith(prefix));
}

// Elements whose lines the importer joins again when no blank line stands between them.
const JOINED_LINES: ReadonlySet<string> = new Set(["action", "dialogue"]);

/**
 * Escapes what would read back as other markup: "[[" (a note), "/" before a
 * "*" (a boneyard), a line the reader would drop (empty, or a section or
 * synopsis line) and, in a speech or an action, a later line that the reader
 * would take for another element. A backslash does it: the reader drops it.
 */
function escapeLines(element: string, body: string): string {
  const escaped = body.replace(/\[(?=\[)/g, "[\\").replace(/\/(?=\*)/g, "\\/");
  const lines = escaped.split("\n");
  return lines
    .map((line, at) => {
      if (isBlankLine(line) || isOutlineLine(line)) return `\\${line}`;
      if (!JOINED_LINES.has(element)) return line;
      // A speech's first line follows a cue; every later line follows a line of the same element.
      const before = at === 0 ? (element === "dialogue" ? "character" : null) : element;
      if (before === null) return line;
      return readsAs(classifyFountainLine(line, false, false, before), element, line) ? line : `\\${line}`;
    })
    .join("\n");
}

/** Whether the reader takes the line as a line of that element, its text whole. */
function readsAs(read: FountainLine, element: string, line: string): boolean {
  return read.type === element && read.text === line.trim();
}

// A scene number the writer typed at the end of a heading stays text.
const TRAILING_SCENE_NUMBER = /#[\p{L}\p{N}.-]+#$/u;

/** One element as Fountain text; every element but speech gets a line feed in front. */
export function elementToFountain(
  element: string,
  textContent: string,
  children: readonly FountainChild[],
  styles?: Record<string, unknown>,
): string {
  let out = "";
  if (element === "scene" && !startsWithScenePrefix(textContent)) out += ".";
  // A "!" or "@" the writer typed first would be read as the mark.
  else if (element === "action" && (startsWithScenePrefix(textContent) || textContent.startsWith("!"))) out += "!";
  else if (element === "character" && textContent.startsWith("@")) out += "@";
  else if (element === "parenthetical" && !textContent.startsWith("(")) out += "(";

  // Formats are opened and closed only where they change, and go on over a
  // line break (the reader carries them to the lines below); all are closed
  // before the element ends.
  let body = "";
  let format = 0;
  for (const child of children) {
    if (child.type === "linebreak") {
      body += "\n";
      continue;
    }
    for (const [bit, marker] of MARKERS) {
      if ((child.format & bit) !== (format & bit)) {
        body += marker;
        format ^= bit;
      }
    }
    body += escapeMarkers(child.text);
  }
  for (const [bit, marker] of CLOSING) if (format & bit) body += marker;
  if (element === "scene") body = body.replace(TRAILING_SCENE_NUMBER, "\\$&");
  out += escapeLines(element, body);

  if (element === "custom" && styles?.align === "center") out = `>${out}<`;
  if (element === "character" || element === "transition") out = out.toUpperCase();
  if (element === "parenthetical" && !out.endsWith(")")) out += ")";
  // Spaces around a forced transition are kept on import, so they need the mark too.
  if (element === "transition" && (!out.endsWith("TO:") || out.trim() !== out)) out = `>${out}`;
  if (element !== "dialogue" && element !== "parenthetical") out = `\n${out}`;
  return out;
}

/** The title page as Fountain key lines, ending with an entry of one line feed. */
export function titlePageLines(settings: ScriptSettings): string[] {
  const page = settings.titlePage;
  let title = page.title;
  if (page.boldTitle) title = `**${title}**`;
  if (page.underlineTitle) title = `_${title}_`;
  const lines = [`Title: ${title}`, `Credit: ${page.byText}`, `Author: ${page.author}`];
  if (page.basedOn) lines.push(`Source: ${page.basedText} by ${page.basedAuthor}`);
  if (page.includeAddress || page.includeEmail || page.includePhone) lines.push("Contact:");
  if (page.includeAddress) {
    lines.push(`    ${page.address1}`);
    if (page.address2 !== "") lines.push(`    ${page.address2}`);
  }
  if (page.includeEmail) lines.push(`    ${page.email}`);
  if (page.includePhone) lines.push(`    ${page.phone}`);
  lines.push("\n");
  return lines;
}

function childrenOfNode(node: LexicalNode): FountainChild[] {
  if (!$isElementNode(node)) return [];
  const out: FountainChild[] = [];
  for (const child of node.getChildren()) {
    if ($isLineBreakNode(child)) out.push({ type: "linebreak" });
    else if ($isTextNode(child)) out.push({ type: "text", text: child.getTextContent(), format: child.getFormat() });
  }
  return out;
}

/** Children of an element kept as JSON inside a dual dialogue block. */
function childrenOfJSON(children: unknown): FountainChild[] {
  if (!Array.isArray(children)) return [];
  const out: FountainChild[] = [];
  for (const child of children) {
    if (!isPlainRecord(child)) continue;
    if (child.type === "linebreak") out.push({ type: "linebreak" });
    else out.push({ type: "text", text: typeof child.text === "string" ? child.text : "", format: Number(child.format) | 0 });
  }
  return out;
}

function textOf(children: readonly FountainChild[]): string {
  return children.map((child) => (child.type === "linebreak" ? "\n" : child.text)).join("");
}

// The forcing mark of the types a plain line can be misread as.
const FORCE: Readonly<Record<string, string>> = { action: "!", character: "@" };

/**
 * Puts "!" before an action and "@" before a cue whose first line would read
 * back as something else ("CUT TO:" as action, a cue with no speech below).
 */
function forceWhereMisread(entries: string[], types: readonly string[]): void {
  entries.forEach((entry, at) => {
    const mark = FORCE[types[at]];
    if (mark === undefined || !entry.startsWith("\n") || entry.startsWith(`\n${mark}`)) return;
    const body = entry.slice(1);
    const lineEnd = body.indexOf("\n");
    const following = entries[at + 1];
    const nextBlank = lineEnd < 0 ? following === undefined || following.startsWith("\n") : body[lineEnd + 1] === undefined;
    const line = lineEnd < 0 ? body : body.slice(0, lineEnd);
    if (!readsAs(classifyFountainLine(line, true, nextBlank, ""), types[at], line)) entries[at] = `\n${mark}${body}`;
  });
}

/** The Fountain text of the document in the active editor state. */
export function $exportFountain(settings: ScriptSettings): string {
  const entries: string[] = [];
  const types: string[] = [];
  // The element being gathered: the pieces of one element that the page
  // flow cut over pages are written as one, exactly as it was. A speech
  // right after a dual dialogue goes on the block's last speech (`append`).
  let open: { element: string; children: FountainChild[]; styles: Record<string, unknown>; append?: true } | null = null;
  const flush = () => {
    if (open === null) return;
    const entry = elementToFountain(open.element, textOf(open.children), open.children, open.styles);
    if (!open.append) {
      entries.push(entry);
      types.push(open.element);
    } else if (open.children.length > 0) {
      entries[entries.length - 1] += entry;
    }
    open = null;
  };
  const visit = (node: LexicalNode): void => {
    if ($isScreenplayElementNode(node)) {
      const element = node.getElement();
      const styles = node.getStyles();
      const children = childrenOfNode(node);
      // The halves of a speech split over two pages, and the pieces of an
      // element taller than a page, become one paragraph again.
      const continues = open !== null && open.element === element && (element === "dialogue" || styles.split === "post");
      if (continues && open !== null) {
        if (styles.breakBefore === true) open.children.push({ type: "linebreak" });
        for (const child of children) open.children.push(child);
      } else {
        flush();
        open = { element, children, styles };
      }
    } else if ($isDualDialogueNode(node)) {
      flush();
      // A block cut over pages is written once, whole, where it begins.
      if (continuesDualDialogue(node)) return;
      const elements = wholeDualEntries(node);
      elements.forEach((json, index) => {
        const element = typeof json.element === "string" ? json.element : "";
        const children = childrenOfJSON(json.children);
        let entry = elementToFountain(element, textOf(children), children);
        if (element === "character" && index > 0) entry += " ^";
        entries.push(entry);
        types.push(element);
      });
      const last = elements[elements.length - 1];
      if (last?.element === "dialogue") open = { element: "dialogue", children: [], styles: {}, append: true };
    } else if ($isPageBreakNode(node)) {
      flush();
      entries.push("\n===");
      types.push("page_break");
    } else if ($isElementNode(node)) {
      for (const child of node.getChildren()) visit(child);
    }
  };
  visit($getRoot());
  flush();
  forceWhereMisread(entries, types);
  return [...titlePageLines(settings), ...entries].join("\n");
}

/** The Fountain text of the editor's current document. */
export function exportFountain(editor: LexicalEditor, settings: ScriptSettings): string {
  return editor.read(() => $exportFountain(settings));
}
