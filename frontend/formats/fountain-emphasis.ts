// Fountain emphasis: "**" bold, "*" italic, "_" underline, "\" escapes.
import { $createTextNode, type TextNode } from "lexical";

export const FORMAT_BOLD = 1;
export const FORMAT_ITALIC = 2;
export const FORMAT_UNDERLINE = 8;

export interface EmphasisRun {
  text: string;
  format: number;
}

const BACKSLASH = 92;

// Tried in this order at every position, so "**" wins over "*".
const MARKERS: readonly [string, number][] = [
  ["**", FORMAT_BOLD],
  ["*", FORMAT_ITALIC],
  ["_", FORMAT_UNDERLINE],
];

/**
 * Cuts a text into runs of equal formats. A marker toggles its format; one
 * left open runs to the end. A backslash keeps the marker after it literal,
 * and every backslash is dropped from the runs.
 */
export function emphasisRuns(text: string): EmphasisRun[] {
  const runs: EmphasisRun[] = [];
  let format = 0;
  let runStart = 0;
  const close = (end: number) => {
    // A run of backslashes alone leaves nothing to show.
    const cleaned = text.slice(runStart, end).replace(/\\/g, "");
    if (cleaned !== "") runs.push({ text: cleaned, format });
  };
  let at = 0;
  while (at < text.length) {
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
  }
  close(at);
  return runs;
}

/** The text nodes of an element's text. Runs inside an editor update. */
export function parseEmphasis(text: string): TextNode[] {
  return emphasisRuns(text).map((run) => $createTextNode(run.text).setFormat(run.format));
}
