// What the suggestion list offers while a cue or a scene heading is typed,
// and where a chosen option goes.
import { $getSelection, $isRangeSelection, type BaseSelection, type PointType } from "lexical";
import { $isPageNode, $isScreenplayElementNode, type ScreenplayElementNode } from "../../document";
import { $offsetInElement } from "./element-offsets";

export const SCENE_PREFIX_OPTIONS: readonly string[] = ["INT. ", "EXT. "];
export const CUE_EXTENSIONS: readonly string[] = ["(CONT'D)", "(O.S.)", "(V.O.)"];
export const TIME_OF_DAY_OPTIONS: readonly string[] = ["DAY", "NIGHT"];
export const DAY_FOLLOW_OPTIONS: readonly string[] = ["(DAWN)", "(MORNING)", "(LATER)"];
export const NIGHT_FOLLOW_OPTIONS: readonly string[] = ["(DUSK)", "(EVENING)", "(LATER)"];

/**
 * Options for a cue: `typed` is the text before the caret, `text` the cue's
 * whole text when it changed.
 */
export function cueOptions(names: readonly string[], typed: string, text: string): string[] {
  const start = typed.toUpperCase();
  const matching = names.filter((name) => {
    const upper = name.toUpperCase();
    return upper.startsWith(start) && upper !== start;
  });
  const last = text.slice(-1);
  if (matching.length > 0) return last === " " ? [...matching, ...CUE_EXTENSIONS] : matching;
  if (last === " " || last === "(") return [...CUE_EXTENSIONS];
  if (last === ")") return [];
  const word = (text.split(" ").pop() ?? "").toUpperCase();
  return CUE_EXTENSIONS.filter((extension) => extension.startsWith(word));
}

/** Options for a heading from its text before the caret, in capitals. */
export function headingOptions(typed: string, locations: readonly string[]): string[] {
  if (!typed.includes(" ")) return SCENE_PREFIX_OPTIONS.filter((option) => option.startsWith(typed) && option.trim() !== typed.trim());

  const dash = typed.indexOf(" - ");
  if (dash < 0) {
    const place = typed.slice(typed.indexOf(" ") + 1);
    if (place === "" || place === " ") return [];
    return locations.filter((location) => location.startsWith(place) && location !== place);
  }

  const day = typed.indexOf("DAY ");
  const night = typed.indexOf("NIGHT ");
  let follow: [readonly string[], string] | null = null;
  if (day > dash) follow = [DAY_FOLLOW_OPTIONS, typed.slice(day + 4)];
  else if (night > dash) follow = [NIGHT_FOLLOW_OPTIONS, typed.slice(night + 6)];
  if (follow !== null) {
    const [candidates, rest] = follow;
    const options = candidates.filter((option) => option.startsWith(rest));
    return options.length === 1 && options[0] === rest ? [] : options;
  }

  const time = typed.slice(dash + 3);
  if (time === "DAY" || time === "NIGHT") return [];
  return time === "" ? [...TIME_OF_DAY_OPTIONS] : TIME_OF_DAY_OPTIONS.filter((option) => option.startsWith(time));
}

/**
 * Where a heading option goes: the start of the replaced part (it ends at the
 * caret) and the text put there. `before` is the heading's text before the
 * caret, `whole` all of it.
 */
export function headingInsertion(before: string, whole: string, option: string): { start: number; text: string } {
  let rest = before;
  let skip = 0;
  // The prefix: "INT. ", or whatever else ends at the first blank ("INT./EXT. ").
  if (rest.startsWith(". ", 3)) skip = 5;
  else if (rest.includes(" ")) skip = rest.indexOf(" ") + 1;
  rest = rest.slice(skip);
  const prefix = skip;

  const dash = rest.indexOf(" - ");
  if (dash >= 0) {
    skip += dash + 3;
    rest = rest.slice(dash + 3);
    // A time of day only follows the separator; "HOLIDAY INN" is a place.
    for (const word of ["DAY ", "NIGHT "]) {
      const at = rest.toUpperCase().indexOf(word);
      if (at >= 0) {
        skip += at + word.length;
        rest = rest.slice(at + word.length);
      }
    }
  }

  let text = option;
  if (skip === prefix && prefix > 0 && !whole.includes(" - ")) text += " - ";
  if (skip === 0 && whole.slice(0, 5).includes(" ")) text = text.trim();
  return { start: skip, text };
}

/** Where an extension goes in a cue's last text run: after its last blank, or at its start when it opens with "(". */
export function extensionStart(lastRun: string): number | null {
  const blank = lastRun.lastIndexOf(" ");
  if (blank >= 0) return blank + 1;
  return lastRun.startsWith("(") ? 0 : null;
}

/** The focus of a text selection inside the element, or null. */
export function $focusIn(element: ScreenplayElementNode, selection: BaseSelection | null = $getSelection()): PointType | null {
  if (!$isRangeSelection(selection)) return null;
  return $offsetInElement(element, selection.focus) === null ? null : selection.focus;
}

/** The element's text from its start to the caret, or null when the caret is not in it. */
export function $textBeforeCaret(element: ScreenplayElementNode): string | null {
  const focus = $focusIn(element);
  if (focus === null) return null;
  return element.getTextContent().slice(0, $offsetInElement(element, focus) ?? 0);
}

/**
 * When the cue is the last on a page that ends inside a speech, the next
 * page's continued speaker becomes the cue's text.
 */
export function $refreshContinuedSpeaker(cue: ScreenplayElementNode, name: string): void {
  const page = cue.getParent();
  if (!$isPageNode(page) || !page.isSplitBottom()) return;
  for (let node = cue.getNextSibling(); node !== null; node = node.getNextSibling()) {
    if (!$isScreenplayElementNode(node) || node.getElement() === "character") return;
  }
  const next = page.getNextSibling();
  if ($isPageNode(next) && next.isSplitTop() && next.getContCharacter() !== name) next.splitTop(true, name);
}
