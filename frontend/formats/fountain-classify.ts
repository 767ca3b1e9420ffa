// Line-by-line classification of Fountain text into screenplay elements.
import type { ScreenplayElementName } from "../records/element-name";

/** A classified line: an element type, or a forced page break. */
export type FountainLineType = ScreenplayElementName | "page_break";

export interface FountainLine {
  type: FountainLineType;
  text: string;
  styles: { align?: "center"; lyric?: true };
}

/** Compared, in small letters, with a line's first four characters. */
export const FOUNTAIN_SCENE_PREFIXES: readonly string[] = ["int.", "int ", "ext.", "ext ", "est.", "est ", "int/", "i/e.", "i/e "];

/** A line is blank when nothing but white space is left after trimming. */
export function isBlankLine(line: string): boolean {
  return line.trim() === "";
}

/**
 * A line of two spaces: an empty line that keeps a speech, an action or a
 * note going, where a blank line would end it.
 */
export function isTwoSpaceLine(line: string): boolean {
  return line === "  " || line === "  \r";
}

/** Speech elements: a cue and what is said under it. */
export const SPEECH: ReadonlySet<string> = new Set(["character", "parenthetical", "dialogue"]);

/**
 * A section ("# Act one") or synopsis ("= She learns the truth") line: the
 * writer's outline, not script. "===" is a page break.
 */
export function isOutlineLine(line: string): boolean {
  const text = line.trimStart();
  return text.startsWith("#") || (text.startsWith("=") && !text.startsWith("==="));
}

function isCapitals(text: string): boolean {
  return text === text.toUpperCase();
}

// A cue or a transition names something: "..." or "2012" between blank lines is action.
const LETTER = /\p{L}/u;

/** A line in capitals with at least one letter. */
function isCapitalWords(text: string): boolean {
  return isCapitals(text) && LETTER.test(text);
}

/**
 * A cue: a name in capitals, with any extensions in brackets after it in any
 * case ("EVE (cont'd)", "BOB (o.s.) (V.O.)") and a dual dialogue's "^".
 */
export function isCueLine(text: string): boolean {
  let end = text.endsWith("^") ? text.length - 1 : text.length;
  // The extensions are taken off from the end, one pass over the line.
  for (;;) {
    while (end > 0 && text.charCodeAt(end - 1) <= 32) end--;
    if (end === 0 || text[end - 1] !== ")") break;
    const open = text.lastIndexOf("(", end - 1);
    if (open < 0) break;
    end = open;
  }
  const name = text.slice(0, end);
  return name !== "" && isCapitalWords(name);
}

/**
 * Classifies one line. The previous type is empty ("") after a blank line and
 * at the start. The rules are tried in a fixed order; the first match wins.
 */
export function classifyFountainLine(line: string, prevBlank: boolean, nextBlank: boolean, prevType: string): FountainLine {
  const text = line.trim();
  const first = text.charAt(0);
  const rest = text.slice(1);
  const plain = (type: FountainLineType, value: string): FountainLine => ({ type, text: value, styles: {} });

  if (first === ">" && text.endsWith("<") && text.length > 1) {
    return { type: "custom", text: text.slice(1, -1).trim(), styles: { align: "center" } };
  }
  // Lyrics under a cue are sung as part of the speech.
  if (first === "~") return { type: SPEECH.has(prevType) ? "dialogue" : "action", text: rest, styles: { lyric: true } };
  // "..." opens a speech that trails on; only "." before anything else forces a heading.
  if (first === "." && rest.charAt(0) !== ".") return plain("scene", rest);
  if (text.startsWith("===")) return plain("page_break", "");
  if (FOUNTAIN_SCENE_PREFIXES.includes(text.slice(0, 4).toLowerCase())) return plain("scene", text);
  if (first === "!") return plain("action", rest);
  if (first === "@") return plain("character", rest);
  if (first === ">") return plain("transition", rest);
  // Only a line after a blank one can be a cue or a transition: test capitals only then.
  const capitalWords = prevBlank && isCapitalWords(text);
  if (prevBlank && !nextBlank && isCueLine(text)) return plain("character", text);
  if ((prevType === "character" || prevType === "dialogue") && text.startsWith("(") && text.endsWith(")")) {
    return plain("parenthetical", text);
  }
  // A speech runs on over every line up to the next blank one.
  if (prevType === "character" || prevType === "parenthetical" || prevType === "dialogue") return plain("dialogue", text);
  // "TO:" ends the line: a transition followed by anything, spaces included, is action.
  if (capitalWords && nextBlank && text.length > 3 && withoutLineEnd(line).endsWith("TO:")) return plain("transition", text);
  return plain("action", actionText(line));
}

function withoutLineEnd(line: string): string {
  return line.endsWith("\r") ? line.slice(0, -1) : line;
}

/** An action line keeps its indent, tabs as four spaces; trailing white space goes. */
export function actionText(line: string): string {
  const text = line.trimEnd();
  return text.includes("\t") ? text.replace(/\t/g, "    ") : text;
}
