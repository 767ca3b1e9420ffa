// Fountain emphasis: "**" bold, "*" italic, "_" underline, "\" escapes.
import { $createLineBreakNode, $createTextNode, type LineBreakNode, type TextNode } from "lexical";

export const FORMAT_BOLD = 1;
export const FORMAT_ITALIC = 2;
export const FORMAT_UNDERLINE = 8;

/** The formats Fountain can write. */
export const EMPHASIS_FORMATS = FORMAT_BOLD | FORMAT_ITALIC | FORMAT_UNDERLINE;

export interface EmphasisRun {
  text: string;
  format: number;
  /** A line break between two lines of the text; its text is empty. */
  lineBreak?: true;
}

const BACKSLASH = 92;
const ASTERISK = 42;
const UNDERSCORE = 95;

interface Marker {
  at: number;
  length: number;
  bit: number;
  /** Set when the marker opens or closes a pair; a marker left unpaired is text. */
  paired: boolean;
}

const isSpace = (c: string | undefined) => c === undefined || c.trim() === "";

/** The unescaped markers of one line, "**" taken before "*". */
function markersOf(line: string): Marker[] {
  const markers: Marker[] = [];
  for (let at = 0; at < line.length; at++) {
    const c = line.charCodeAt(at);
    if (c === BACKSLASH) at++;
    else if (c === ASTERISK) {
      const length = line.charCodeAt(at + 1) === ASTERISK ? 2 : 1;
      markers.push({ at, length, bit: length === 2 ? FORMAT_BOLD : FORMAT_ITALIC, paired: false });
      at += length - 1;
    } else if (c === UNDERSCORE) markers.push({ at, length: 1, bit: FORMAT_UNDERLINE, paired: false });
  }
  return markers;
}

/**
 * Pairs markers of one kind: an opening marker stands before a non-space, a
 * closing one after a non-space, and a pair holds at least one character. A
 * later opening replaces an earlier one that was never closed.
 */
function pairMarkers(line: string, markers: Marker[]): void {
  const open = new Map<number, Marker>();
  for (const marker of markers) {
    const opener = open.get(marker.bit);
    const end = marker.at + marker.length;
    if (opener !== undefined && marker.at > opener.at + opener.length && !isSpace(line[marker.at - 1])) {
      opener.paired = true;
      marker.paired = true;
      open.delete(marker.bit);
    } else if (!isSpace(line[end])) {
      open.set(marker.bit, marker);
    }
  }
}

// A line without these is one plain run.
const MARKUP = /[*_\\]/;

/** The runs of one line; formats never go on past its end. */
function lineRuns(line: string, runs: EmphasisRun[]): void {
  if (!MARKUP.test(line)) {
    if (line !== "") runs.push({ text: line, format: 0 });
    return;
  }
  const markers = markersOf(line);
  pairMarkers(line, markers);
  let format = 0;
  let text = "";
  const close = () => {
    if (text === "") return;
    const last = runs[runs.length - 1];
    // Unpaired markers are text: their neighbours of the same format stay one run.
    if (last !== undefined && !last.lineBreak && last.format === format && last.text !== "") last.text += text;
    else runs.push({ text, format });
    text = "";
  };
  // Plain stretches are taken whole, up to the next paired marker or backslash.
  let next = 0;
  let at = 0;
  let backslash = line.indexOf("\\");
  while (at < line.length) {
    while (next < markers.length && !markers[next].paired) next++;
    const marker = markers[next];
    if (backslash >= 0 && backslash < at) backslash = line.indexOf("\\", at);
    const stop = Math.min(marker === undefined ? line.length : marker.at, backslash < 0 ? line.length : backslash);
    text += line.slice(at, stop);
    at = stop;
    if (at >= line.length) break;
    if (marker !== undefined && marker.at === at) {
      next++;
      close();
      format ^= marker.bit;
      at += marker.length;
    } else {
      // A backslash keeps the character after it as it stands; a last one is dropped.
      text += line.charAt(at + 1);
      at += 2;
    }
  }
  close();
}

/**
 * Cuts a text into runs of equal formats. Markers pair within one line only;
 * a marker without a partner is text. A backslash makes the character after
 * it text. A line feed becomes a line break.
 */
export function emphasisRuns(text: string): EmphasisRun[] {
  const runs: EmphasisRun[] = [];
  const lines = text.split("\n");
  lines.forEach((line, index) => {
    if (index > 0) runs.push({ text: "", format: 0, lineBreak: true });
    lineRuns(line, runs);
  });
  return runs;
}

/** The text nodes (and line breaks) of an element's text. Runs inside an editor update. */
export function parseEmphasis(text: string): (TextNode | LineBreakNode)[] {
  return emphasisRuns(text).map((run) => {
    if (run.lineBreak) return $createLineBreakNode();
    const node = $createTextNode(run.text);
    return run.format === 0 ? node : node.setFormat(run.format);
  });
}

/** A run of one line to be written: its text and the formats Fountain writes. */
export interface LineRun {
  text: string;
  format: number;
}

const MARK: Readonly<Record<number, string>> = { [FORMAT_BOLD]: "**", [FORMAT_ITALIC]: "*", [FORMAT_UNDERLINE]: "_" };
const BITS = [FORMAT_BOLD, FORMAT_ITALIC, FORMAT_UNDERLINE];

/**
 * The runs as they can be written: a format never starts or ends on white
 * space (a marker there would not be read as one), so spaces at the edges
 * of a stretch of one format go without it.
 */
function writableRuns(runs: readonly LineRun[]): LineRun[] {
  const chars: { c: string; format: number }[] = [];
  for (const run of runs) for (const c of run.text) chars.push({ c, format: run.format & EMPHASIS_FORMATS });
  for (const bit of BITS) {
    let at = 0;
    while (at < chars.length) {
      if (!(chars[at].format & bit)) {
        at++;
        continue;
      }
      let end = at;
      while (end < chars.length && chars[end].format & bit) end++;
      let first = at;
      let last = end - 1;
      while (first <= last && isSpace(chars[first].c)) chars[first++].format &= ~bit;
      while (last >= first && isSpace(chars[last].c)) chars[last--].format &= ~bit;
      at = end;
    }
  }
  const out: LineRun[] = [];
  for (const { c, format } of chars) {
    const last = out[out.length - 1];
    if (last !== undefined && last.format === format) last.text += c;
    else out.push({ text: c, format });
  }
  return out;
}

/** Writes a run's text with the given characters escaped. */
function escaped(text: string, pattern: RegExp): string {
  return text.replace(pattern, "\\$&");
}

/**
 * One line of runs with markers where formats change, closing before
 * opening, and all closed at the line's end. Literal markers are escaped
 * only where the line would otherwise read differently; a backslash always.
 */
export function emphasisLine(runs: readonly LineRun[], decorate: (line: string) => string = (line) => line): string {
  if (runs.every((run) => (run.format & EMPHASIS_FORMATS) === 0)) {
    // Plain text, most lines of a script: markers only where literal ones would pair.
    const text = runs.map((run) => run.text).join("");
    if (!MARKUP.test(text)) return decorate(text);
  }
  const wanted = writableRuns(runs);
  const write = (literals: RegExp) => {
    let out = "";
    let format = 0;
    for (const run of [...wanted, { text: "", format: 0 }]) {
      for (const bit of [...BITS].reverse()) if (format & bit && !(run.format & bit)) out += MARK[bit];
      for (const bit of BITS) if (!(format & bit) && run.format & bit) out += MARK[bit];
      format = run.format;
      out += escaped(run.text, literals);
    }
    return decorate(out);
  };
  const plain = write(/\\/g);
  if (sameRuns(emphasisRuns(plain), wanted)) return plain;
  return write(/[\\*_]/g);
}

function sameRuns(read: readonly EmphasisRun[], wanted: readonly LineRun[]): boolean {
  return read.length === wanted.length && read.every((run, at) => run.text === wanted[at].text && run.format === wanted[at].format);
}
