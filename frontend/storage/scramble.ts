// The reversible text codec of everything the frontend stores: each UTF-16
// code unit is combined by exclusive or with the scramble character.
import { scrambleCharacter } from "../build-settings";

export function scrambleText(text: string): string {
  const code = scrambleCharacter().charCodeAt(0);
  // Work in chunks so long documents do not overflow the argument list.
  const CHUNK = 8192;
  const parts: string[] = [];
  const units = new Array<number>(Math.min(CHUNK, text.length));
  for (let start = 0; start < text.length; start += CHUNK) {
    const end = Math.min(start + CHUNK, text.length);
    units.length = end - start;
    for (let i = start; i < end; i++) units[i - start] = text.charCodeAt(i) ^ code;
    parts.push(String.fromCharCode(...units));
  }
  return parts.join("");
}

// Every listing of a store brings back all its keys: ten thousand keys were
// worked out afresh each time, some 20 ms of the page's main thread. They
// are few and come back again and again, so they are remembered; scrambling
// is its own inverse, so one table serves both ways.
const KEYS_REMEMBERED = 50_000;
const rememberedKeys = new Map<string, string>();
let rememberedUnder = "";

/** `scrambleText` of a store key, remembered. */
export function scrambleKey(key: string): string {
  const character = scrambleCharacter();
  if (character !== rememberedUnder) {
    rememberedKeys.clear();
    rememberedUnder = character;
  }
  let out = rememberedKeys.get(key);
  if (out === undefined) {
    out = scrambleText(key);
    if (rememberedKeys.size >= KEYS_REMEMBERED) rememberedKeys.clear();
    rememberedKeys.set(key, out);
    rememberedKeys.set(out, key);
  }
  return out;
}

const encoder = new TextEncoder();

/**
 * UTF-8 of scrambleText(text), without the scrambled string in between, so
 * that a long script's save costs little more than its serialisation.
 */
export function scrambledUtf8(text: string): Uint8Array {
  // Lone surrogates encode as U+FFFD, which the bytes could not tell apart.
  if (!(text as unknown as { isWellFormed(): boolean }).isWellFormed()) return encoder.encode(scrambleText(text));
  const out = encoder.encode(text);
  scrambleUtf8InPlace(out);
  return out;
}

const strictDecoder = new TextDecoder("utf-8", { fatal: true });
const lenientDecoder = new TextDecoder();
const keepingMarks = new TextDecoder("utf-8", { ignoreBOM: true });

/**
 * scrambleText of the bytes read as UTF-8, as `scrambleText(new
 * TextDecoder().decode(bytes))` gives it, with the scramble applied to a
 * copy of the bytes rather than to the decoded string, whose code units a
 * loop would rebuild one by one. Bytes that are not UTF-8
 * take the string's way, since the replacement characters they decode to
 * could not be found in the bytes. The bytes given stay as they are.
 */
export function unscrambledText(bytes: Uint8Array): string {
  try {
    strictDecoder.decode(bytes);
  } catch {
    return scrambleText(lenientDecoder.decode(bytes));
  }
  // The decoder drops one leading byte order mark before the text is scrambled.
  const mark = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  const copy = bytes.slice(mark);
  scrambleUtf8InPlace(copy);
  return keepingMarks.decode(copy);
}

/**
 * Rewrites well-formed UTF-8 as the UTF-8 of its text scrambled: a code unit
 * changes only in its low seven bits, which never moves a character into
 * another length of encoding (surrogates stay surrogates of their kind), so
 * each character is rewritten in place. Four ASCII bytes at a time take the
 * short way.
 */
function scrambleUtf8InPlace(out: Uint8Array): void {
  const code = scrambleCharacter().charCodeAt(0);
  const length = out.length;
  const words = new Uint32Array(out.buffer, out.byteOffset, length >> 2);
  const wordMask = Math.imul(code, 0x01010101);
  let i = 0;
  while (i < length) {
    if ((i & 3) === 0 && i + 4 <= length) {
      const word = words[i >> 2];
      if ((word & 0x80808080) === 0) {
        words[i >> 2] = word ^ wordMask;
        i += 4;
        continue;
      }
    }
    const lead = out[i];
    if (lead < 0x80) {
      out[i++] = lead ^ code;
    } else if (lead < 0xe0) {
      const unit = (((lead & 0x1f) << 6) | (out[i + 1] & 0x3f)) ^ code;
      out[i] = 0xc0 | (unit >> 6);
      out[i + 1] = 0x80 | (unit & 0x3f);
      i += 2;
    } else if (lead < 0xf0) {
      const unit = (((lead & 0x0f) << 12) | ((out[i + 1] & 0x3f) << 6) | (out[i + 2] & 0x3f)) ^ code;
      out[i + 1] = 0x80 | ((unit >> 6) & 0x3f);
      out[i + 2] = 0x80 | (unit & 0x3f);
      i += 3;
    } else {
      const point = ((lead & 0x07) << 18) | ((out[i + 1] & 0x3f) << 12) | ((out[i + 2] & 0x3f) << 6) | (out[i + 3] & 0x3f);
      const high = (0xd800 + ((point - 0x10000) >> 10)) ^ code;
      const low = (0xdc00 + ((point - 0x10000) & 0x3ff)) ^ code;
      const scrambled = 0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00);
      out[i] = 0xf0 | (scrambled >> 18);
      out[i + 1] = 0x80 | ((scrambled >> 12) & 0x3f);
      out[i + 2] = 0x80 | ((scrambled >> 6) & 0x3f);
      out[i + 3] = 0x80 | (scrambled & 0x3f);
      i += 4;
    }
  }
}
