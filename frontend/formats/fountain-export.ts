// Writing the document and its title page as Fountain text.
import { $getRoot, $isElementNode, $isLineBreakNode, $isTextNode, type LexicalEditor, type LexicalNode } from "lexical";
import { $isDualDialogueNode } from "../document/dual-dialogue-node";
import { continuesDualDialogue, wholeDualEntries } from "../layout/dual-split";
import { $isPageBreakNode } from "../document/page-break-node";
import { $isScreenplayElementNode } from "../document/screenplay-element-node";
import { isPlainRecord } from "../records/deep";
import type { ScriptSettings } from "../records/script-settings";
import { actionText, classifyFountainLine, isBlankLine, isCueLine, isOutlineLine, type FountainLine } from "./fountain-classify";
import { emphasisLine, type LineRun } from "./fountain-emphasis";

/** Scene headings starting with one of these need no "." to be read back. */
export const SCENE_HEADING_PREFIXES: readonly string[] = ["INT", "EXT", "EST", "INT./EXT", "INT/EXT", "I/E"];

/** A child of an element as export sees it: a text run or a line break. */
export type FountainChild = { type: "text"; text: string; format: number } | { type: "linebreak" };

function startsWithScenePrefix(text: string): boolean {
  const capitals = text.toUpperCase();
  return SCENE_HEADING_PREFIXES.some((prefix) => capitals.startsWith(prefix));
}

// Elements whose lines the importer joins again when no blank line stands between them.
const JOINED_LINES: ReadonlySet<string> = new Set(["action", "dialogue"]);

/** Whether the reader takes the line as a line of that element, its text whole. */
function readsAs(read: FountainLine, element: string, line: string): boolean {
  return read.type === element && read.text === (element === "action" ? actionText(line) : line.trim());
}

// A scene number the writer typed at the end of a heading stays text.
const TRAILING_SCENE_NUMBER = /#[\p{L}\p{N}.-]+#$/u;

/** "[[" would open a note and "/" before "*" a boneyard: a backslash keeps them text. */
function escapeOtherMarkup(line: string): string {
  return line.replace(/\[(?=\[)/g, "[\\").replace(/\/(?=\*)/g, "\\/");
}

/** The runs of each line of an element. */
function linesOf(children: readonly FountainChild[]): LineRun[][] {
  const lines: LineRun[][] = [[]];
  for (const child of children) {
    if (child.type === "linebreak") lines.push([]);
    else if (child.text !== "") lines[lines.length - 1].push({ text: child.text, format: child.format });
  }
  return lines;
}

/** A note as Fountain writes it; an empty line inside it is a line of two spaces. */
function noteMarkup(text: string): string {
  return `[[${text
    .split("\n")
    .map((line) => (isBlankLine(line) ? "  " : line))
    .join("\n")}]]`;
}

export interface ElementExtras {
  notes?: readonly string[];
  /** The second cue of a dual dialogue: " ^" on its line. */
  dualCue?: boolean;
}

/**
 * One element as Fountain text; every element but speech gets a line feed
 * in front. Formats are written line by line, as the reader pairs them.
 */
export function elementToFountain(
  element: string,
  textContent: string,
  children: readonly FountainChild[],
  styles?: Record<string, unknown>,
  extras: ElementExtras = {},
): string {
  const lyric = JOINED_LINES.has(element) && styles?.lyric === true;
  const centred = element === "custom" && styles?.align === "center";
  const runs = linesOf(children);
  const texts = runs.map((line) => line.map((run) => run.text).join(""));
  // Blank lines above an action are written as blank lines: the reader keeps those past the first.
  const firstText = texts.findIndex((text) => text !== "");
  const leading = element === "action" && !lyric && firstText > 0 ? firstText : 0;

  const lines = runs.map((line, at) => {
    const body = emphasisLine(line, escapeOtherMarkup);
    if (lyric) return `~${body}`;
    if (centred) return `>${body}<`;
    if (at < leading) return "";
    if (body === "") return JOINED_LINES.has(element) && at > leading ? "  " : "\\";
    if (isBlankLine(body) || isOutlineLine(body)) return `\\${body}`;
    if (!JOINED_LINES.has(element)) return body;
    // A speech's first line follows a cue; every later line follows a line of the same element.
    const before = at === leading ? (element === "dialogue" ? "character" : null) : element;
    if (before === null || readsAs(classifyFountainLine(body, false, false, before), element, body)) return body;
    // A marker at the start cannot take the backslash; such a line reads as text anyway.
    return /^[*_]/.test(body) ? body : `\\${body}`;
  });

  const first = lines[leading];
  if (element === "scene" && !startsWithScenePrefix(textContent)) lines[leading] = `.${first}`;
  // A "!" or "@" the writer typed first would be read as the mark.
  else if (element === "action" && !lyric && (startsWithScenePrefix(texts[leading].trimStart()) || first.startsWith("!"))) lines[leading] = `!${first}`;
  // A name that is not in capitals keeps its case behind "@".
  else if (element === "character" && (first.startsWith("@") || !isCueLine(texts[0]))) lines[leading] = `@${first}`;
  else if (element === "parenthetical" && !textContent.startsWith("(")) lines[leading] = `(${first}`;

  const last = lines.length - 1;
  if (element === "scene") lines[last] = lines[last].replace(TRAILING_SCENE_NUMBER, "\\$&");
  if (element === "parenthetical" && !lines[last].endsWith(")")) lines[last] += ")";
  let out = lines.join("\n");
  // Case is kept: a transition that would not read back as one as it stands is forced.
  if (element === "transition" && (!out.endsWith("TO:") || out.trim() !== out || out !== out.toUpperCase())) out = `>${out}`;
  if (extras.dualCue) out += " ^";
  const notes = extras.notes ?? [];
  if (notes.length > 0) out = withNotes(out, notes);
  if (element === "scene" && typeof styles?.sceneNumber === "string" && styles.sceneNumber !== "") out += ` #${styles.sceneNumber}#`;
  if (element !== "dialogue" && element !== "parenthetical") out = `\n${out}`;
  return out;
}

/** The notes at the end of the element's last line that holds text, where the reader gives them back. */
function withNotes(out: string, notes: readonly string[]): string {
  const lines = out.split("\n");
  let at = lines.length - 1;
  while (at > 0 && isBlankLine(lines[at])) at--;
  lines[at] += notes.map((note) => ` ${noteMarkup(note)}`).join("");
  return lines.join("\n");
}

/**
 * The title page as Fountain key lines, ending with an entry of one line
 * feed. Empty contact lines are left out: a line of spaces alone would end
 * the title page and put the lines after it into the script.
 */
export function titlePageLines(settings: ScriptSettings): string[] {
  const page = settings.titlePage;
  let title = page.title;
  if (page.boldTitle) title = `**${title}**`;
  if (page.underlineTitle) title = `_${title}_`;
  const lines = [`Title: ${title}`, `Credit: ${page.byText}`, `Author: ${page.author}`];
  if (page.basedOn) lines.push(`Source: ${page.basedText}${page.basedAuthor !== "" ? ` by ${page.basedAuthor}` : ""}`);
  if (page.includeAddress || page.includeEmail || page.includePhone) lines.push("Contact:");
  const contact = [
    ...(page.includeAddress ? [page.address1, page.address2] : []),
    ...(page.includeEmail ? [page.email] : []),
    ...(page.includePhone ? [page.phone] : []),
  ];
  for (const value of contact) if (value.trim() !== "") lines.push(`    ${value.trim()}`);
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

// A note as `withNotes` writes it; "[[" in the text itself is escaped.
const WRITTEN_NOTE = / \[\[[\s\S]*?\]\]/g;

// The forcing mark of the types a plain line can be misread as.
const FORCE: Readonly<Record<string, string>> = { action: "!", character: "@", transition: ">" };

/**
 * Puts "!" before an action, "@" before a cue and ">" before a transition
 * whose first line would read back as something else ("CUT TO:" as action,
 * a cue with no speech below, a transition with a speech below).
 */
function forceWhereMisread(entries: string[], types: readonly string[]): void {
  entries.forEach((entry, at) => {
    const mark = FORCE[types[at]];
    const lead = entry.length - entry.replace(/^\n+/, "").length;
    if (mark === undefined || lead === 0 || entry.startsWith(mark, lead)) return;
    // Notes are gone before the reader classifies a line.
    const body = entry.slice(lead).replace(WRITTEN_NOTE, "");
    const lineEnd = body.indexOf("\n");
    const following = entries[at + 1];
    const nextBlank = lineEnd < 0 ? following === undefined || following.startsWith("\n") : body[lineEnd + 1] === undefined;
    const line = lineEnd < 0 ? body : body.slice(0, lineEnd);
    if (!readsAs(classifyFountainLine(line, true, nextBlank, ""), types[at], line)) entries[at] = `${entry.slice(0, lead)}${mark}${entry.slice(lead)}`;
  });
}

interface OpenElement {
  element: string;
  children: FountainChild[];
  styles: Record<string, unknown>;
  notes: string[];
  append?: true;
}

const noteTexts = (notes: unknown): string[] =>
  Array.isArray(notes) ? notes.flatMap((note) => (isPlainRecord(note) && typeof note.text === "string" ? [note.text] : [])) : [];

/** What the forcing marks go by: lyrics carry their own mark. */
const entryType = (element: string, styles: Record<string, unknown> | undefined) => (styles?.lyric === true ? "lyric" : element);

/** The Fountain text of the document in the active editor state. */
export function $exportFountain(settings: ScriptSettings): string {
  const entries: string[] = [];
  const types: string[] = [];
  // The element being gathered: the pieces of one element that the page
  // flow cut over pages are written as one, exactly as it was. A speech
  // right after a dual dialogue goes on the block's last speech (`append`).
  let open: OpenElement | null = null;
  const flush = () => {
    if (open === null) return;
    const { element, children, styles, notes } = open;
    // An element with nothing in it gives the reader nothing either.
    const empty = children.length === 0 && notes.length === 0 && !styles.sceneNumber;
    if (open.append) {
      if (children.length > 0) entries[entries.length - 1] += elementToFountain(element, textOf(children), children, styles, { notes });
    } else if (!empty) {
      entries.push(elementToFountain(element, textOf(children), children, styles, { notes }));
      types.push(entryType(element, styles));
    }
    open = null;
  };
  const visit = (node: LexicalNode): void => {
    if ($isScreenplayElementNode(node)) {
      const element = node.getElement();
      const styles = node.getStyles();
      const children = childrenOfNode(node);
      const notes = node.getNotes().map((note) => note.text);
      // The halves of a speech split over two pages, and the pieces of an
      // element taller than a page, become one paragraph again; lyrics and
      // spoken lines stay apart.
      const continues =
        open !== null &&
        open.element === element &&
        ((element === "dialogue" && (open.styles.lyric === true) === (styles.lyric === true)) || styles.split === "post");
      if (continues && open !== null) {
        if (styles.breakBefore === true) open.children.push({ type: "linebreak" });
        for (const child of children) open.children.push(child);
        for (const note of notes) open.notes.push(note);
      } else {
        flush();
        open = { element, children, styles, notes };
      }
    } else if ($isDualDialogueNode(node)) {
      flush();
      // A block cut over pages is written once, whole, where it begins.
      if (continuesDualDialogue(node)) return;
      const elements = wholeDualEntries(node);
      elements.forEach((json, index) => {
        const element = typeof json.element === "string" ? json.element : "";
        const children = childrenOfJSON(json.children);
        const styles = isPlainRecord(json.styles) ? json.styles : undefined;
        entries.push(elementToFountain(element, textOf(children), children, styles, { notes: noteTexts(json.notes), dualCue: element === "character" && index > 0 }));
        types.push(entryType(element, styles));
      });
      const last = elements[elements.length - 1];
      if (last?.element === "dialogue") open = { element: "dialogue", children: [], styles: isPlainRecord(last.styles) ? last.styles : {}, notes: [], append: true };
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
