// Writing the document and its title page as Fountain text.
import type { LexicalEditor } from "lexical";
import type { ScriptSettings } from "../records/script-settings";
import { actionText, classifyFountainLine, isBlankLine, isCueLine, isOutlineLine, type FountainLine } from "./fountain-classify";
import { emphasisLine, type LineRun } from "./fountain-emphasis";
import { $scriptBlocks, textOfChildren, type ScriptChild, type ScriptParagraph } from "./script-paragraphs";

/** Scene headings starting with one of these need no "." to be read back. */
export const SCENE_HEADING_PREFIXES: readonly string[] = ["INT", "EXT", "EST", "INT./EXT", "INT/EXT", "I/E"];

/** A child of an element as export sees it: a text run or a line break. */
export type FountainChild = ScriptChild;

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

/** What the forcing marks go by: lyrics carry their own mark. */
const entryType = ({ element, styles }: ScriptParagraph) => (styles.lyric === true ? "lyric" : element);

/** A paragraph's Fountain text, its notes included. */
function paragraphEntry({ element, children, styles, notes }: ScriptParagraph, dualCue = false): string {
  return elementToFountain(element, textOfChildren(children), children, styles, { notes: notes.map((note) => note.text), dualCue });
}

/** The Fountain text of the document in the active editor state. */
export function $exportFountain(settings: ScriptSettings): string {
  const entries: string[] = [];
  const types: string[] = [];
  const add = (entry: string, type: string) => {
    entries.push(entry);
    types.push(type);
  };
  for (const block of $scriptBlocks()) {
    if (block.kind === "page_break") add("\n===", "page_break");
    else if (block.kind === "dual") {
      block.paragraphs.forEach((paragraph, index) => add(paragraphEntry(paragraph, paragraph.element === "character" && index > 0), entryType(paragraph)));
    } else {
      const { paragraph } = block;
      // An element with nothing in it gives the reader nothing either.
      const empty = paragraph.children.length === 0 && paragraph.notes.length === 0 && !paragraph.styles.sceneNumber;
      if (!empty) add(paragraphEntry(paragraph), entryType(paragraph));
    }
  }
  forceWhereMisread(entries, types);
  return [...titlePageLines(settings), ...entries].join("\n");
}

/** The Fountain text of the editor's current document. */
export function exportFountain(editor: LexicalEditor, settings: ScriptSettings): string {
  return editor.read(() => $exportFountain(settings));
}
