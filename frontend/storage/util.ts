// Small helpers shared across the frontend.

const ID_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

/** n characters drawn uniformly from A-Z, a-z and 0-9. */
export function randomId(n: number): string {
  let out = "";
  const bytes = new Uint8Array(Math.max(n, 1) * 2);
  while (out.length < n) {
    crypto.getRandomValues(bytes);
    for (const byte of bytes) {
      // 248 = 4 × 62: dropping the rest keeps every character equally likely.
      if (byte < 248) out += ID_ALPHABET[byte % 62];
      if (out.length === n) break;
    }
  }
  return out;
}

/** The name of a character cue without its parenthesised parts. */
export function stripParentheticals(cue: string): string {
  let text = cue;
  for (;;) {
    const open = text.indexOf("(");
    const close = text.indexOf(")");
    if (open < 0 || close < 0 || close < open) break;
    if (open === 0 && close !== text.length - 1) text = text.slice(close + 1);
    else if (close === text.length - 1) text = text.slice(0, open);
    else text = text.slice(0, open) + text.slice(close + 1);
  }
  return text.trim();
}

/** Local date as MM/DD/YYYY. */
export function todayString(now: Date = new Date()): string {
  const month = String(now.getMonth() + 1).padStart(2, "0");
  const day = String(now.getDate()).padStart(2, "0");
  return `${month}/${day}/${String(now.getFullYear()).padStart(4, "0")}`;
}

/** Current time as ISO 8601 text in UTC with milliseconds. */
export function nowIso(): string {
  return new Date().toISOString();
}
