// Reading Fountain lines into the open document after an insertion node.
import { $getNodeByKey, type LexicalNode, type NodeKey } from "lexical";
import { appendAll } from "../document/children";
import { $createPageBreakNode } from "../document/page-break-node";
import { $replaceRunWithDualDialogue, isDualDialogueRun } from "../document/dual-dialogue";
import { $createScreenplayElementNode, type ElementStyles, type ScreenplayElementNode } from "../document/screenplay-element-node";
import { actionText, classifyFountainLine, isBlankLine, isOutlineLine, isTwoSpaceLine, SPEECH, type FountainLine } from "./fountain-classify";
import { parseEmphasis } from "./fountain-emphasis";
import { TITLE_PAGE_KEY } from "./fountain-title-page";

/** The lines of a Fountain text: CRLF, CR (older Mac editors) and LF all end a line. */
export function fountainLines(text: string): string[] {
  return text.split(/\r\n|\r|\n/);
}


/** The lines that remain after the file's title page block is dropped. */
export function withoutTitlePage(lines: readonly string[]): string[] {
  if (!TITLE_PAGE_KEY.test(lines[0] ?? "")) return [...lines];
  const blank = lines.findIndex(isBlankLine);
  return blank < 0 ? [] : lines.slice(blank);
}

/** Where a boneyard "/*" opens at or after `from` (not after a backslash), or -1. */
function boneyardOpening(line: string, from: number): number {
  for (let at = line.indexOf("/*", from); at >= 0; at = line.indexOf("/*", at + 1)) {
    if (at === 0 || line[at - 1] !== "\\") return at;
  }
  return -1;
}

/**
 * The lines without the boneyard: text between "/*" and "*\/" is what the
 * writer cut, over as many lines as it runs (to the end of the file when it
 * is never closed). The text before and after a boneyard that spans lines
 * becomes one line, with one space where the cut stood between two; a line
 * that held only cut text is gone, and so is one of the blank lines around
 * it, so that the cut leaves no extra blank line behind.
 */
export function withoutBoneyard(lines: readonly string[]): string[] {
  const out: string[] = [];
  let inside = false;
  // What a line kept before a boneyard that runs on into the next lines.
  let carried: string | null = null;
  // A line of cut text alone was just dropped.
  let dropped = false;
  for (const line of lines) {
    let text: string = carried ?? "";
    let cut = carried !== null;
    carried = null;
    let at = 0;
    const keep = (piece: string) => {
      // White space after a cut goes when the cut began a line or followed white space.
      text += cut && (text === "" || /\s$/.test(text)) ? piece.trimStart() : piece;
    };
    for (;;) {
      if (inside) {
        const end = line.indexOf("*/", at);
        if (end < 0) break;
        inside = false;
        at = end + 2;
        continue;
      }
      const open = boneyardOpening(line, at);
      if (open < 0) {
        keep(line.slice(at));
        break;
      }
      keep(line.slice(at, open));
      inside = true;
      cut = true;
      at = open + 2;
    }
    if (inside) carried = text;
    else if (cut && isBlankLine(text)) dropped = true;
    else {
      const blankAround = dropped && isBlankLine(text) && (out.length === 0 || isBlankLine(out[out.length - 1]));
      dropped = false;
      if (!blankAround) out.push(text);
    }
  }
  if (carried !== null && !isBlankLine(carried)) out.push(carried);
  return out;
}

/** Lines with the notes each carries, notes taken out of the text. */
export interface NotedLines {
  lines: string[];
  notes: (readonly string[])[];
}

// A note that stood between two words leaves one space between them.
const WORD_AFTER = /^[^\s.,;:!?)\]]/;

// Most lines carry no note: they share one empty list, which is never added to.
const NO_NOTES: readonly string[] = Object.freeze([]);

/** Appends the items one by one: a line may hold more notes than a call takes arguments. */
function pushAll<T>(to: T[], items: readonly T[]): void {
  for (const item of items) to.push(item);
}

/**
 * Takes the notes "[[ … ]]" out of the lines. A note may run over several
 * lines of one paragraph; a "[[" with no "]]" before the next blank line is
 * text. The notes of a line that held nothing else go with the line before
 * it (or, at the start, with the first line after it).
 */
export function withoutNotes(lines: readonly string[]): NotedLines {
  const out: NotedLines = { lines: [], notes: [] };
  let waiting: string[] = [];
  // A search for "]]" that failed ran to this line: an opening above it has no close.
  let openUntil = -1;
  for (let i = 0; i < lines.length; i++) {
    let line = lines[i];
    if (!line.includes("[[")) {
      out.lines.push(line);
      out.notes.push(waiting.length > 0 ? waiting : NO_NOTES);
      waiting = [];
      continue;
    }
    // The line's text in pieces, so that a line of many notes is not copied for each.
    const parts: string[] = [];
    const notes: string[] = [];
    let at = 0;
    for (;;) {
      const open = line.indexOf("[[", at);
      if (open < 0) {
        parts.push(line.slice(at));
        break;
      }
      let end = i;
      let close = -1;
      if (i >= openUntil) {
        for (; end < lines.length; end++) {
          if (end > i && isBlankLine(lines[end]) && !isTwoSpaceLine(lines[end])) break;
          close = lines[end].indexOf("]]", end === i ? open + 2 : 0);
          if (close >= 0) break;
        }
        if (close < 0) openUntil = end;
      }
      if (close < 0) {
        parts.push(line.slice(at, open + 2));
        at = open + 2;
        continue;
      }
      // A line of two spaces is an empty line of the note.
      const body = end === i ? line.slice(open + 2, close) : [line.slice(open + 2), ...lines.slice(i + 1, end).map(emptyIfTwoSpaces), lines[end].slice(0, close)].join("\n");
      notes.push(body.trim());
      parts.push(line.slice(at, open));
      const spaced = trimTail(parts);
      i = end;
      line = lines[end];
      at = close + 2;
      if (spaced && parts.length > 0 && WORD_AFTER.test(line.slice(at, at + 1))) parts.push(" ");
    }
    const text = parts.join("");
    if (notes.length > 0 && isBlankLine(text)) {
      const before = out.notes.length - 1;
      if (before < 0) pushAll(waiting, notes);
      else if (out.notes[before] === NO_NOTES) out.notes[before] = notes;
      else pushAll(out.notes[before] as string[], notes);
      // Between two blank lines, one of them goes with the note's line.
      if ((before < 0 || isBlankLine(out.lines[before])) && i + 1 < lines.length && isBlankLine(lines[i + 1])) i++;
      continue;
    }
    out.lines.push(text);
    out.notes.push(waiting.length > 0 ? waiting.concat(notes) : notes);
    waiting = [];
  }
  if (waiting.length > 0) {
    out.lines.push("");
    out.notes.push(waiting);
  }
  return out;
}

const emptyIfTwoSpaces = (line: string) => (isTwoSpaceLine(line) ? "" : line);

/** Takes the white space off the end of the pieces; whether there was any. */
function trimTail(parts: string[]): boolean {
  let trimmed = false;
  while (parts.length > 0) {
    const last = parts[parts.length - 1];
    const kept = last.trimEnd();
    if (kept.length < last.length) trimmed = true;
    if (kept !== "") {
      parts[parts.length - 1] = kept;
      break;
    }
    parts.pop();
  }
  return trimmed;
}

// A scene number at the end of a heading: "INT. HOUSE - DAY #12A#".
const SCENE_NUMBER = /#[\p{L}\p{N}.-]+#$/u;

/** A heading's text without its trailing scene number, and the number ("12A"). */
function splitSceneNumber(text: string): [string, string | null] {
  const match = SCENE_NUMBER.exec(text);
  if (match === null || text[match.index - 1] === "\\") return [text, null];
  return [text.slice(0, match.index).trimEnd(), match[0].slice(1, -1)];
}

/** Whether a line directly under a cue reads as its speech or parenthetical. */
function speaks(line: string): boolean {
  const type = classifyFountainLine(line, false, false, "character").type;
  return type === "dialogue" || type === "parenthetical";
}

/** The node a run of speech elements around a "^" cue would form, oldest first. */
function dualDialogueRun(cue: ScreenplayElementNode): ScreenplayElementNode[] {
  const before: ScreenplayElementNode[] = [];
  for (let node = cue.getPrevNode(); node !== null; node = node.getPrevNode()) {
    const type = node.getElement();
    if (type !== "character" && type !== "dialogue" && type !== "parenthetical") break;
    before.unshift(node);
    if (type === "character") break;
  }
  const after: ScreenplayElementNode[] = [];
  for (let node = cue.getNextNode(); node !== null; node = node.getNextNode()) {
    const type = node.getElement();
    if (type !== "dialogue" && type !== "parenthetical") break;
    after.push(node);
  }
  return [...before, cue, ...after];
}

function $assembleDualDialogues(cues: readonly ScreenplayElementNode[]): void {
  try {
    for (const cue of cues) {
      if (!cue.isAttached()) continue;
      const run = dualDialogueRun(cue);
      if (isDualDialogueRun(run)) $replaceRunWithDualDialogue(run);
    }
  } catch (error) {
    console.error("Error generating dual dialogue node(s)", error);
  }
}

/** The styles an element takes from the markup of its line: centring, the lyric mark, a heading's own number. */
function elementStyles(result: FountainLine, sceneNumber: string | null): Partial<ElementStyles> | null {
  const styles: Partial<ElementStyles> = {};
  if (result.styles.align !== undefined) styles.align = result.styles.align;
  if (result.styles.lyric) styles.lyric = true;
  if (sceneNumber !== null) styles.sceneNumber = sceneNumber;
  return Object.keys(styles).length > 0 ? styles : null;
}

/** Lines that go on the element before them (read as `before`) when no blank line parts them. */
function continuesElement(result: FountainLine, before: FountainLine | null): boolean {
  if (before === null || result.type !== before.type) return false;
  if (result.type === "custom") return result.styles.align === "center" && before.styles.align === "center";
  return (result.type === "dialogue" || result.type === "action") && result.styles.lyric === before.styles.lyric;
}

/**
 * Inserts the elements of Fountain lines after the insertion node. Runs
 * inside an editor update; a missing insertion node fails that update.
 */
export function importFountain(lines: readonly string[], insertionKey: NodeKey): void {
  const insertion = $getNodeByKey(insertionKey);
  if (insertion === null) throw new Error(`insertion node ${insertionKey} not found`);
  if (insertion.getParent() === null) throw new Error(`insertion node ${insertionKey} has no parent`);

  const { lines: source, notes } = withoutNotes(withoutBoneyard(withoutTitlePage([...lines, ""])));
  const created: LexicalNode[] = [];
  const dualCues: ScreenplayElementNode[] = [];
  // The element being read, the line that opened it and its lines, parsed for emphasis when it ends.
  let open: ScreenplayElementNode | null = null;
  let opened: FountainLine | null = null;
  let openLines: string[] = [];
  const close = () => {
    if (open !== null) appendAll(open, parseEmphasis(openLines.join("\n")));
    open = null;
    opened = null;
    openLines = [];
  };
  // Notes read before any element, for the first one.
  let waiting: string[] = [];
  let noteId = Date.now();
  const addNotes = (element: ScreenplayElementNode, texts: readonly string[]) => {
    // Ids are times in milliseconds; one apart, so that each note is its own.
    if (texts.length > 0) element.addNotes(texts.map((text) => ({ id: String(noteId++), text })));
  };
  let last: ScreenplayElementNode | null = null;

  // The top of the file reads as if a blank line stood above it: a cue may open it.
  let prevBlank = true;
  let prevType = "";
  // Blank lines since the last line of text: an action keeps those beyond the first.
  let blankRun = 0;
  // Section and synopsis lines are outline, not script: they read as blank lines.
  const blankAt = (at: number) => isBlankLine(source[at]) || isOutlineLine(source[at]);
  for (let at = 0; at < source.length; at++) {
    const line = source[at];
    let result: FountainLine;
    if (isTwoSpaceLine(line) && open !== null && (prevType === "action" || (SPEECH.has(prevType) && prevType !== "character"))) {
      // An empty line that keeps the action or the speech going.
      result = { type: prevType === "action" ? "action" : "dialogue", text: "", styles: prevType !== "parenthetical" && opened?.styles.lyric ? { lyric: true } : {} };
    } else if (blankAt(at)) {
      if (last !== null) addNotes(last, notes[at]);
      else pushAll(waiting, notes[at]);
      close();
      prevBlank = true;
      prevType = "";
      blankRun = isOutlineLine(line) ? 0 : blankRun + 1;
      continue;
    } else {
      const nextBlank = at + 1 < source.length && blankAt(at + 1);
      result = classifyFountainLine(line, prevBlank, nextBlank, prevType);
      if (result.type === "character" && !line.trimStart().startsWith("@") && !nextBlank && !speaks(source[at + 1])) {
        // A name over a heading or a transition ("FADE IN:" over "INT. HOUSE") speaks no line: action.
        result = { type: "action", text: actionText(line), styles: {} };
      }
    }
    if (open !== null && continuesElement(result, opened)) {
      // The next line of a speech, an action paragraph or centred text: the same element, on a new line.
      openLines.push(result.text);
    } else if (result.type === "page_break") {
      close();
      created.push($createPageBreakNode());
    } else {
      close();
      const element = $createScreenplayElementNode(result.type);
      let text = result.text;
      let sceneNumber: string | null = null;
      if (result.type === "character" && text.endsWith("^")) {
        // The space before "^" is markup too; export writes it again.
        text = text.slice(0, text.indexOf("^")).trimEnd();
        dualCues.push(element);
      }
      if (result.type === "scene") [text, sceneNumber] = splitSceneNumber(text);
      const styles = elementStyles(result, sceneNumber);
      if (styles !== null) element.setStyle(styles);
      // Blank lines past the first above an action are kept as empty lines at its top.
      const extra = result.type === "action" && !result.styles.lyric && created.length > 0 ? blankRun - 1 : 0;
      created.push(element);
      open = element;
      opened = result;
      openLines = extra > 0 ? [...Array<string>(extra).fill(""), text] : [text];
      last = element;
      addNotes(element, waiting);
      waiting = [];
    }
    if (last !== null) addNotes(last, notes[at]);
    else pushAll(waiting, notes[at]);
    prevBlank = false;
    prevType = result.type;
    blankRun = 0;
  }
  close();

  // One splice for them all: inserting each after the last costs more per node.
  insertion.getParentOrThrow().splice(insertion.getIndexWithinParent() + 1, 0, created);
  $assembleDualDialogues(dualCues);
  if (created.length > 0 && insertion.isAttached() && insertion.getTextContent() === "") insertion.remove();
}
