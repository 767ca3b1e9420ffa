// The look of a custom element: its alignment, blank line above and margins.
import { $getNodeByKey, $isTextNode, type LexicalEditor, type NodeKey } from "lexical";
import { $isScreenplayElementNode, type ElementStyles } from "../../document";
import { pageSize } from "../../records/theme-tables";
import type { PageSettings } from "../../records/script-settings";
import { typedNumber } from "../ui/InchInput";

export type Alignment = "left" | "center" | "right";

export interface CustomRecord extends ElementStyles {
  align: Alignment;
  topMargin: number;
  marginLeft: number;
  marginRight: number;
}

export const DEFAULT_CUSTOM_RECORD: Readonly<CustomRecord> = Object.freeze({ align: "left", topMargin: 1, marginLeft: 0, marginRight: 0 });

export type PageMargins = Pick<PageSettings, "size" | "marginLeft" | "marginRight">;

/**
 * A typed margin, kept so that at least an inch of text width remains between
 * the two custom margins. The limit is used as computed; other values are
 * rounded to hundredths.
 */
export function clampMargin(typed: string, pages: PageMargins, otherMargin: number): number {
  const value = typedNumber(typed);
  if (value < 0) return 0;
  const limit = pageSize(pages.size).width - pages.marginLeft - pages.marginRight - 1 - otherMargin;
  if (value > limit) return limit;
  return Math.round(value * 100) / 100;
}

/**
 * Gives the element the record as its whole style record and counts its lines
 * again, so the page reflows around its new margins and blank line. The
 * caret stays where it was, so the writer types on in the element.
 */
export function applyCustomRecord(editor: LexicalEditor, elementKey: NodeKey, record: CustomRecord): void {
  editor.update(() => {
    const element = $getNodeByKey(elementKey);
    if (!$isScreenplayElementNode(element)) return;
    element.setStyles({ ...record });
    const first = element.getFirstChild();
    if ($isTextNode(first)) first.markDirty();
  });
}
