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
