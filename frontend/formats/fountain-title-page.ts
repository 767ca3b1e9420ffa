// The title page at the top of a Fountain file: which lines it holds, and
// the fields of the script's title page that it gives.
import type { TitlePage } from "../records/script-settings";
import { FORMAT_BOLD, FORMAT_UNDERLINE, emphasisRuns } from "./fountain-emphasis";

// The keys writers put on a title page. Any other first line with a colon
// ("INT. KITCHEN - 6:00 AM", "FADE IN:") belongs to the script.
export const TITLE_PAGE_KEY = /^\s*(title|credit|author|authors|source|draft date|date|contact|contact info|copyright|notes|revision|episode|series|format|wga)\s*:/i;

// A key line of the title page: a key at the start of the line, a colon, perhaps a value.
const KEY_LINE = /^([A-Za-z][A-Za-z ]*?)\s*:(.*)$/;

/**
 * The title page's keys (in small letters) with their lines of value: the
 * text after the colon, then every indented line below; none when the file
 * does not open with a title page.
 */
function titlePageEntries(lines: readonly string[]): Map<string, string[]> | null {
  if (!TITLE_PAGE_KEY.test(lines[0] ?? "")) return null;
  const entries = new Map<string, string[]>();
  let values: string[] | null = null;
  for (const line of lines) {
    if (line.trim() === "") break;
    const key = /^\s/.test(line) ? null : KEY_LINE.exec(line);
    if (key !== null) {
      values = entries.get(key[1].toLowerCase()) ?? [];
      entries.set(key[1].toLowerCase(), values);
      if (key[2].trim() !== "") values.push(key[2].trim());
    } else if (values !== null) {
      values.push(line.trim());
    }
  }
  return entries;
}

/** A value's text without its emphasis, and whether all of it is bold and underlined. */
function plainValue(lines: readonly string[]): { text: string; bold: boolean; underline: boolean } {
  const runs = lines.map(emphasisRuns);
  const shown = runs.flat().filter((run) => run.text.trim() !== "");
  return {
    text: runs.map((line) => line.map((run) => run.text).join("")).join(" "),
    bold: shown.length > 0 && shown.every((run) => run.format & FORMAT_BOLD),
    underline: shown.length > 0 && shown.every((run) => run.format & FORMAT_UNDERLINE),
  };
}

const EMAIL = /^\S+@\S+\.\S+$/;
const PHONE = /^[+(]?[\d][\d\s().+/-]*$/;
const isPhone = (text: string) => PHONE.test(text) && text.replace(/\D/g, "").length >= 6;

/** The contact block: an e-mail address, a telephone number, and the rest as the address. */
function contactFields(lines: readonly string[]): Partial<TitlePage> {
  const fields: Partial<TitlePage> = {};
  const address: string[] = [];
  for (const line of lines) {
    const text = plainValue([line]).text.trim();
    if (text === "") continue;
    if (fields.email === undefined && EMAIL.test(text)) fields.email = text;
    else if (fields.phone === undefined && isPhone(text)) fields.phone = text;
    else address.push(text);
  }
  if (fields.email !== undefined) fields.includeEmail = true;
  if (fields.phone !== undefined) fields.includePhone = true;
  if (address.length > 0) {
    // Two lines of address are kept; any more go on the second.
    Object.assign(fields, { includeAddress: true, address1: address[0], address2: address.slice(1).join(", ") });
  }
  return fields;
}

/**
 * The title page fields a file's title page gives: Title (bold and
 * underlined as it is marked), Credit, Author, Source ("… by …") and
 * Contact. None when the file has no title page or none of these keys.
 */
export function readTitlePage(lines: readonly string[]): Partial<TitlePage> | null {
  const entries = titlePageEntries(lines);
  if (entries === null) return null;
  const fields: Partial<TitlePage> = {};
  const value = (...keys: string[]) => keys.map((key) => entries.get(key)).find((lines) => lines !== undefined && lines.length > 0);
  const title = value("title");
  if (title !== undefined) {
    const { text, bold, underline } = plainValue(title);
    Object.assign(fields, { title: text, boldTitle: bold, underlineTitle: underline });
  }
  const credit = value("credit");
  if (credit !== undefined) fields.byText = plainValue(credit).text;
  const author = value("author", "authors");
  if (author !== undefined) fields.author = plainValue(author).text;
  const source = value("source");
  if (source !== undefined) {
    const text = plainValue(source).text;
    const by = text.toLowerCase().lastIndexOf(" by ");
    Object.assign(fields, { basedOn: true, basedText: by < 0 ? text : text.slice(0, by), basedAuthor: by < 0 ? "" : text.slice(by + 4) });
  }
  const contact = value("contact", "contact info");
  if (contact !== undefined) Object.assign(fields, contactFields(contact));
  return Object.keys(fields).length > 0 ? fields : null;
}
