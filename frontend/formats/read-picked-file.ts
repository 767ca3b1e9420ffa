// Reading a picked file as text: UTF-8, or UTF-16 when a byte-order mark says so.
// A file that is not text, or too large for any script, is refused before
// anything reaches the editor.

/**
 * The largest file an import takes: twice the longest feature script and some
 * ten times a usual one (a 120-page script is about 150 KB of Fountain). The
 * editor slows with the length of the document; a file this large already
 * makes some 1,800 pages.
 */
export const IMPORT_LIMIT_BYTES = 2 * 1024 * 1024;

export const NOT_A_SCREENPLAY = "File is not a screenplay file";
export const TOO_LARGE = "File is larger than 2 MB";

/** A picked file the import does not take; its message is for the writer. */
export class RefusedFile extends Error {}

/** The text of the bytes; a byte-order mark picks the encoding and is dropped. */
export function decodeFileText(bytes: Uint8Array): string {
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) {
    return new TextDecoder("utf-16le", { ignoreBOM: true }).decode(bytes.subarray(2));
  }
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) {
    return new TextDecoder("utf-16be", { ignoreBOM: true }).decode(bytes.subarray(2));
  }
  const utf8Mark = bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  return new TextDecoder("utf-8", { ignoreBOM: true }).decode(utf8Mark ? bytes.subarray(3) : bytes);
}

const isUtf16 = (bytes: Uint8Array) => bytes.length >= 2 && ((bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff));

/**
 * The ill-formed UTF-8 sequences in the bytes, or Infinity at the first NUL
 * byte: no text file holds one, and every binary format does.
 */
export function badUtf8Sequences(bytes: Uint8Array): number {
  let bad = 0;
  let at = 0;
  while (at < bytes.length) {
    const lead = bytes[at];
    if (lead === 0) return Infinity;
    if (lead < 0x80) {
      at++;
      continue;
    }
    // Length and the range of the second byte (which rules out overlong
    // forms, surrogates and values past U+10FFFF), as the standard gives them.
    let length = 0;
    let low = 0x80;
    let high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead === 0xe0) low = 0xa0;
      if (lead === 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead === 0xf0) low = 0x90;
      if (lead === 0xf4) high = 0x8f;
    }
    // A sequence cut short counts once; the byte that cut it starts afresh.
    let taken = 1;
    if (length > 0 && at + 1 < bytes.length && bytes[at + 1] >= low && bytes[at + 1] <= high) {
      taken = 2;
      while (taken < length && at + taken < bytes.length && bytes[at + taken] >= 0x80 && bytes[at + taken] <= 0xbf) taken++;
    }
    if (taken < length || length === 0) bad++;
    at += taken;
  }
  return bad;
}

/**
 * Whether the bytes are text: no NUL, and UTF-8 apart from a stray byte here
 * and there (one in 10,000, and always one), such as a single character saved
 * in another encoding. UTF-16 with its byte-order mark counts when it decodes
 * without a NUL character.
 */
export function isText(bytes: Uint8Array): boolean {
  if (isUtf16(bytes)) return !decodeFileText(bytes).includes("\u0000");
  return badUtf8Sequences(bytes) <= Math.max(1, Math.floor(bytes.length / 10_000));
}

/** The picked file's text; a RefusedFile when it is too large or not text. */
export async function readPickedFile(file: Blob): Promise<string> {
  if (file.size > IMPORT_LIMIT_BYTES) throw new RefusedFile(TOO_LARGE);
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (!isText(bytes)) throw new RefusedFile(NOT_A_SCREENPLAY);
  return decodeFileText(bytes);
}
