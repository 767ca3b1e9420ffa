// Names that end up in paths. Ids from the web service name folders and
// script files, and a title names the file an export proposes: text from
// outside never decides where a file goes.

/** One plain path component: not empty, not "." or "..", no separator, no NUL. */
export function isPlainFileName(text: unknown): text is string {
  return typeof text === "string" && text !== "" && text !== "." && text !== ".." && !/[/\\\0]/.test(text);
}

/** A file name the save dialog proposes, the extension included, is at most this many UTF-8 bytes. */
export const EXPORT_NAME_MAX_BYTES = 200;
export const UNTITLED_NAME = "Untitled";

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

// Bidirectional controls can make a name read as another extension.
const HIDDEN_CONTROLS = /[\p{Cc}\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/gu;

/** The writer's characters: grapheme clusters where the platform knows them, else code points. */
function charactersOf(text: string): string[] {
  if (typeof Intl.Segmenter === "function") {
    return [...new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(text)].map((part) => part.segment);
  }
  return [...text];
}

// Marks that take no room: format characters (zero-width spaces and
// joiners, the byte-order mark, soft hyphens) and the other code points
// that are drawn as nothing, such as variation selectors.
const INVISIBLE = /[\p{Cf}\p{Default_Ignorable_Code_Point}]/gu;
const HAS_INVISIBLE = /[\p{Cf}\p{Default_Ignorable_Code_Point}]/u;
// What makes several code points one emoji: joiners, selectors and tags.
const EMOJI_GLUE = /[\u200D\uFE00-\uFE0F\u{E0020}-\u{E007F}]/u;
const PICTOGRAPHIC = /\p{Extended_Pictographic}/u;

/** The text without invisible marks; an emoji keeps what joins it into one picture. */
function withoutInvisible(text: string): string {
  if (!HAS_INVISIBLE.test(text)) return text;
  return charactersOf(text)
    .map((character) =>
      character.replace(INVISIBLE, (mark) => (PICTOGRAPHIC.test(character) && EMOJI_GLUE.test(mark) ? mark : "")),
    )
    .join("");
}

/** The longest start of `text` of at most `bytes` UTF-8 bytes that ends between two characters. */
function cutToBytes(text: string, bytes: number): string {
  if (utf8Length(text) <= bytes) return text;
  let out = "";
  let used = 0;
  for (const character of charactersOf(text)) {
    const size = utf8Length(character);
    if (used + size > bytes) break;
    out += character;
    used += size;
  }
  return out;
}

/**
 * The name an export proposes for a script's title: folder separators become
 * "-", control characters spaces, invisible marks nothing, runs of white
 * space one space; no leading dot, "~" or separator (a save dialog reads a
 * leading "~" as the home folder); cut to fit `EXPORT_NAME_MAX_BYTES` with
 * ".<extension>"; "Untitled" when nothing is left.
 */
export function exportFileName(title: unknown, extension: string): string {
  const suffix = `.${extension}`;
  let name = typeof title === "string" ? title : "";
  name = withoutInvisible(name.replace(HIDDEN_CONTROLS, " "))
    .replace(/\s+/gu, " ")
    // A leading dot hides the file, a leading "~" names a home folder; the
    // folder parts in front go with them.
    .replace(/^[\s./\\~]+/u, "")
    .replace(/[/\\]/g, "-")
    .trimEnd();
  name = cutToBytes(name, EXPORT_NAME_MAX_BYTES - utf8Length(suffix)).trimEnd();
  return `${name || UNTITLED_NAME}${suffix}`;
}
