// The words of a text as the dictionary is asked about them.

export interface WordSpan {
  /** UTF-16 offsets in the text: the word is text.slice(start, end). */
  start: number;
  end: number;
  /** The word as the dictionary is asked: typographic apostrophes made plain. */
  word: string;
}

// Letters (with their combining marks) and digits, joined by inner apostrophes.
const TOKEN = /[\p{L}\p{M}\p{N}]+(?:['’][\p{L}\p{M}\p{N}]+)*/gu;
const DIGIT = /\p{N}/u;
// Addresses are not words.
const ADDRESS = /:\/\/|@|^www\./i;

function chunkAround(text: string, start: number, end: number): string {
  let from = start;
  let to = end;
  while (from > 0 && !/\s/.test(text[from - 1])) from--;
  while (to < text.length && !/\s/.test(text[to])) to++;
  return text.slice(from, to);
}

/**
 * The words to check, in order. Single letters, words with digits in them
 * ("3rd", "A1") and parts of web or mail addresses are left out: no
 * dictionary judges them usefully.
 */
export function wordsOf(text: string): WordSpan[] {
  const out: WordSpan[] = [];
  for (const match of text.matchAll(TOKEN)) {
    const raw = match[0];
    const start = match.index;
    const end = start + raw.length;
    if ([...raw].length < 2 || DIGIT.test(raw)) continue;
    if (ADDRESS.test(chunkAround(text, start, end))) continue;
    out.push({ start, end, word: raw.replace(/’/g, "'") });
  }
  return out;
}

/** The form in which words are compared with names and the writer's lists. */
export function wordKey(word: string): string {
  return word.replace(/’/g, "'").toLocaleUpperCase();
}

/** "JANE'S" counts as JANE where names are concerned. */
export function withoutPossessive(key: string): string {
  return key.endsWith("'S") ? key.slice(0, -2) : key;
}

/**
 * The run of word characters that the offset touches (inside it or at either
 * end), as [start, end]; null between words. Unlike wordsOf it keeps every
 * run, so a word being typed is found from its first letter.
 */
export function wordRunAt(text: string, offset: number): [number, number] | null {
  for (const match of text.matchAll(TOKEN)) {
    const end = match.index + match[0].length;
    if (match.index > offset) break;
    if (offset <= end) return [match.index, end];
  }
  return null;
}
