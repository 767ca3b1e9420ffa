// Fountain emphasis: "**" bold, "*" italic, "_" underline, "\" escapes.
import { $createLineBreakNode, $createTextNode, type LineBreakNode, type TextNode } from "lexical";

export const FORMAT_BOLD = 1;
export const FORMAT_ITALIC = 2;
export const FORMAT_UNDERLINE = 8;

export interface EmphasisRun {
  text: string;
  format: number;
  /** A line break between two lines of the text; its text is empty. */
  lineBreak?: true;
}

const BACKSLASH = 92;
const ASTERISK = 42;
const UNDERSCORE = 95;
const LINE_FEED = 10;

// Tried in this order at every position, so "**" wins over "*".
const MARKERS: readonly [string, number][] = [
  ["**", FORMAT_BOLD],
  ["*", FORMAT_ITALIC],
  ["_", FORMAT_UNDERLINE],
];

/**
 * Cuts a text into runs of equal formats. A marker toggles its format; one
 * left open runs to the end. A backslash keeps the marker after it literal,
 * and every backslash is dropped from the runs. A line feed becomes a line
 * break and leaves the formats as they are, so that emphasis opened on one
 * line and closed on a later one covers the lines between.
 */
export function emphasisRuns(text: string): EmphasisRun[] {
  const runs: EmphasisRun[] = [];
  const escapes = text.includes("\\");
  let format = 0;
  let runStart = 0;
  const close = (end: number) => {
    // A run of backslashes alone leaves nothing to show.
    const cleaned = escapes ? text.slice(runStart, end).replace(/\\/g, "") : text.slice(runStart, end);
    if (cleaned !== "") runs.push({ text: cleaned, format });
  };
  // Only "*" and "_" open a marker: jump from one to the next.
  let at = nextMarkerCharacter(text, 0);
  while (at < text.length) {
    if (text.charCodeAt(at) === LINE_FEED) {
      close(at);
      runs.push({ text: "", format, lineBreak: true });
      runStart = ++at;
      at = nextMarkerCharacter(text, at);
      continue;
    }
    const escaped = at > 0 && text.charCodeAt(at - 1) === BACKSLASH;
    const marker = escaped ? undefined : MARKERS.find(([mark]) => text.startsWith(mark, at));
    if (marker) {
      close(at);
      format ^= marker[1];
      at += marker[0].length;
      runStart = at;
    } else {
      at++;
    }
    at = nextMarkerCharacter(text, at);
  }
  close(text.length);
  return runs;
}

function nextMarkerCharacter(text: string, from: number): number {
  for (let at = from; at < text.length; at++) {
    const c = text.charCodeAt(at);
    if (c === ASTERISK || c === UNDERSCORE || c === LINE_FEED) return at;
  }
  return text.length;
}

/** The text nodes (and line breaks) of an element's text. Runs inside an editor update. */
export function parseEmphasis(text: string): (TextNode | LineBreakNode)[] {
  return emphasisRuns(text).map((run) => {
    if (run.lineBreak) return $createLineBreakNode();
    const node = $createTextNode(run.text);
    return run.format === 0 ? node : node.setFormat(run.format);
  });
}
