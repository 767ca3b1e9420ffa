// Document JSON from outside, cleaned before it becomes nodes: run styles and
// element styles reduced to the editor's own forms, a dual dialogue's display
// HTML rebuilt from its runs.
import { isPlainRecord, type PlainRecord } from "../records/deep";
import { piecesFromHtml, piecesHtml } from "./display-html";
import { cleanElementStyles, cleanRunStyle } from "./outside-styles";

function cleanedValue(record: PlainRecord, key: string): unknown {
  const value = record[key];
  if (key === "style" && record.type === "text") return cleanRunStyle(value);
  if (key === "styles" && "element" in record) return cleanElementStyles(value);
  if (key === "html" && "element" in record) return piecesHtml(piecesFromHtml(value));
  return cleanOutsideContent(value);
}

/** A cleaned deep copy of document JSON (a whole state, a node list or one node). */
export function cleanOutsideContent<T>(value: T): T {
  if (Array.isArray(value)) return value.map(cleanOutsideContent) as T;
  if (!isPlainRecord(value)) return value;
  const out: PlainRecord = {};
  for (const key of Object.keys(value)) {
    // defineProperty keeps a stored "__proto__" key a plain key.
    Object.defineProperty(out, key, { value: cleanedValue(value, key), enumerable: true, writable: true, configurable: true });
  }
  return out as T;
}
