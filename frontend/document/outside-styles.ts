// Style text that comes from outside (a native file, a dual dialogue's HTML,
// a paste, a stored or downloaded script) is rebuilt from the declarations
// the editor itself writes. Anything else is dropped: a style that can name
// an address (url(), image-set(), @import, escapes that spell them) would
// load it, and the page holds the bridge.
import { isPlainRecord, type PlainRecord } from "../records/deep";

/** The properties a text run's style may hold: those of the highlight. */
const RUN_PROPERTIES: ReadonlySet<string> = new Set(["background-color", "color"]);
const HEX_COLOR = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
// Whole declaration, nothing around it: a backslash, quote, comment or
// parenthesis anywhere makes the piece fail and go.
const DECLARATION = /^\s*([a-z-]+)\s*:\s*(#[0-9a-z]+)\s*$/i;

/**
 * A run's style text as the editor writes it ("property: value;" with
 * nothing between), keeping only colour declarations of the highlight. A
 * property given twice keeps its later value, as CSS reads it.
 */
export function cleanRunStyle(style: unknown): string {
  if (typeof style !== "string" || style === "") return "";
  const kept = new Map<string, string>();
  for (const piece of style.split(";")) {
    const match = DECLARATION.exec(piece);
    if (!match) continue;
    const property = match[1].toLowerCase();
    if (RUN_PROPERTIES.has(property) && HEX_COLOR.test(match[2])) kept.set(property, match[2]);
  }
  let out = "";
  for (const [property, value] of kept) out += `${property}: ${value};`;
  return out;
}

const ALIGNS: readonly unknown[] = ["left", "center", "right"];
const SPLITS: readonly unknown[] = ["pre", "post"];

function inches(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value === "string" && /^\s*-?\d+(\.\d+)?\s*$/.test(value)) return Number(value);
  return undefined;
}

/** One styles entry of an element as the editor writes it, or undefined to drop it. */
function elementStyleValue(key: string, value: unknown): unknown {
  switch (key) {
    case "topMargin":
      return value === 0 || value === 1 ? value : undefined;
    case "align":
      return ALIGNS.includes(value) ? value : undefined;
    case "marginLeft":
    case "marginRight":
      return inches(value);
    case "isSplit":
    case "breakBefore":
      return typeof value === "boolean" ? value : undefined;
    case "split":
      return SPLITS.includes(value) ? value : undefined;
    default:
      return undefined;
  }
}

/**
 * An element's `styles` record with only the keys and value forms the editor
 * writes, in their given order; the reader fills what is missing with the
 * type's defaults.
 */
export function cleanElementStyles(styles: unknown): PlainRecord {
  const out: PlainRecord = {};
  if (!isPlainRecord(styles)) return out;
  for (const key of Object.keys(styles)) {
    const value = elementStyleValue(key, styles[key]);
    if (value !== undefined) out[key] = value;
  }
  return out;
}
