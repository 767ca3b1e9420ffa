// The working copy of the document settings: edits of the title page, the
// page and the element margins, and the values derived when it is applied.
// Every operation returns a new record and leaves its argument alone, so the
// open script's record is never written before the menu applies the copy.
import { CHARACTER_WIDTH_PX, PIXELS_PER_INCH } from "../../layout/line-measure";
import { deepCopy } from "../../records/deep";
import type { ScreenplayElementName } from "../../records/element-name";
import type { ElementSettings, PageSettings, ScriptSettings, TitlePage } from "../../records/script-settings";
import { elementDefaults, pageSize } from "../../records/theme-tables";
import type { UserRecord } from "../../records/user-record";
import { saveScriptSettings } from "../../storage/session";
import { typedNumber } from "../ui/InchInput";

export type TitlePageValue = TitlePage[keyof TitlePage];
export type MarginSide = "marginLeft" | "marginRight";
export type PageMargin = "marginTop" | "marginBottom" | MarginSide;

/** The elements whose margins the menu offers; the custom element is not among them. */
export const MARGIN_ELEMENTS: readonly { value: ScreenplayElementName; caption: string }[] = [
  { value: "scene", caption: "Scene" },
  { value: "action", caption: "Action" },
  { value: "character", caption: "Character" },
  { value: "dialogue", caption: "Dialogue" },
  { value: "parenthetical", caption: "Parenthetical" },
  { value: "transition", caption: "Transition" },
  { value: "shot", caption: "Shot" },
];

const PX_PER_LINE = 16;
const MIN_TEXT_WIDTH = 1;
const MAX_ELEMENT_MARGIN = 5;
const PAGE_MARGIN_LIMITS: Record<PageMargin, number> = {
  marginTop: 1.5,
  marginBottom: 1.5,
  marginLeft: 2,
  marginRight: 1,
};

/** round(v × 100) ÷ 100, halves up. */
export function toHundredths(v: number): number {
  return Math.round(v * 100) / 100;
}


function otherSide(side: MarginSide): MarginSide {
  return side === "marginLeft" ? "marginRight" : "marginLeft";
}

function copyOf(settings: ScriptSettings): ScriptSettings {
  return deepCopy(settings);
}

export function setTitlePageField(settings: ScriptSettings, field: keyof TitlePage, value: TitlePageValue): ScriptSettings {
  return { ...settings, titlePage: { ...settings.titlePage, [field]: value } };
}

export function setSettingsField<K extends keyof ScriptSettings>(settings: ScriptSettings, field: K, value: ScriptSettings[K]): ScriptSettings {
  return { ...settings, [field]: value };
}

/** A typed element margin, kept between 0 and 5 and so that at least 1 inch of text remains. */
export function setElementMargin(settings: ScriptSettings, element: ScreenplayElementName, side: MarginSide, typed: string): ScriptSettings {
  const next = copyOf(settings);
  const row = pageSize(next.pages.size);
  const entry = next.elements[element];
  let v = typedNumber(typed);
  if (v < 0) v = 0;
  if (v > MAX_ELEMENT_MARGIN) v = MAX_ELEMENT_MARGIN;
  const limit = row.width - next.pages.marginLeft - next.pages.marginRight - entry[otherSide(side)] - MIN_TEXT_WIDTH;
  if (v > limit) v = limit;
  // After a narrower paper the limit can fall below 0; a margin never does.
  if (v < 0) v = 0;
  entry[side] = toHundredths(v);
  return next;
}

export function resetElementMargins(settings: ScriptSettings, element: ScreenplayElementName): ScriptSettings {
  const next = copyOf(settings);
  const { topMargin, marginLeft, marginRight } = elementDefaults(element);
  Object.assign(next.elements[element], { topMargin, marginLeft, marginRight });
  return next;
}

function stepDown(entry: ElementSettings, side: MarginSide, width: number): void {
  while (width - entry.marginLeft - entry.marginRight < MIN_TEXT_WIDTH && entry[side] !== 0) {
    let v = entry[side] - 0.1;
    if (v < 0) v = 0;
    entry[side] = toHundredths(v);
  }
}

export type PageChange =
  | { kind: "size"; size: string }
  | { kind: "zoom"; zoom: number }
  | { kind: "margin"; field: PageMargin; typed: string };

/**
 * A change of the page. A narrower text area first lowers the element
 * margins on the same side, then on the other, until every element keeps
 * 1 inch of text.
 */
export function setPageField(settings: ScriptSettings, change: PageChange): ScriptSettings {
  const next = copyOf(settings);
  const pages = next.pages;
  if (change.kind === "size") {
    pages.size = change.size;
  } else if (change.kind === "zoom") {
    pages.zoom = change.zoom;
  } else {
    const field = change.field;
    let v = typedNumber(change.typed);
    if (v < 0) v = 0;
    v = toHundredths(v);
    if (v > PAGE_MARGIN_LIMITS[field]) v = PAGE_MARGIN_LIMITS[field];
    if (field === "marginLeft" || field === "marginRight") {
      const width = pageSize(pages.size).width - pages[otherSide(field)] - v;
      for (const key of Object.keys(next.elements) as ScreenplayElementName[]) {
        stepDown(next.elements[key], field, width);
        stepDown(next.elements[key], otherSide(field), width);
      }
    }
    pages[field] = v;
  }
  return next;
}

/** The page margins of the chosen size's row; element margins stay. */
export function resetPageMargins(settings: ScriptSettings): ScriptSettings {
  const row = pageSize(settings.pages.size);
  const pages: PageSettings = {
    ...settings.pages,
    marginTop: row.marginTop,
    marginLeft: row.marginLeft,
    marginRight: row.marginRight,
    marginBottom: row.marginBottom,
  };
  return { ...settings, pages };
}

/** The working copy with `linesPerPage` and every element's `charPerLine` worked out from its page. */
export function deriveDocumentSettings(settings: ScriptSettings): ScriptSettings {
  const next = copyOf(settings);
  const row = pageSize(next.pages.size);
  next.pages.linesPerPage = Math.floor(((row.height - next.pages.marginTop - next.pages.marginBottom) * PIXELS_PER_INCH) / PX_PER_LINE);
  const usable = row.width - next.pages.marginLeft - next.pages.marginRight;
  for (const entry of Object.values(next.elements)) {
    entry.charPerLine = Math.floor(((usable - entry.marginLeft - entry.marginRight) * PIXELS_PER_INCH) / CHARACTER_WIDTH_PX);
  }
  return next;
}

/**
 * Stores the working copy with its derived values and the user record, sends
 * both to the web service, and hands the stored settings to the editor.
 */
export async function applyDocumentSettings(
  settings: ScriptSettings,
  user: UserRecord,
  updateS: (next: ScriptSettings) => void,
): Promise<ScriptSettings> {
  // The store writes the script id into the record it is given.
  const stored = await saveScriptSettings(deriveDocumentSettings(settings), { ...user }, true);
  updateS(stored);
  return stored;
}
