// Units, format bits and the named paragraph styles of the PDF.
import type { ScriptSettings } from "../records/script-settings";

export const POINTS_PER_INCH = 72;
export const FONT_SIZE = 12;
export const LINE_HEIGHT = 0.9;
/** Courier Prime's ascender 1600 and descender 700 over 2048 units: 12.12890625 points a line. */
export const LINE_PITCH = (LINE_HEIGHT * FONT_SIZE * (1600 + 700)) / 2048;
/** From a line's top to its baseline: the face's whole ascender. */
export const FONT_ASCENT = (FONT_SIZE * 1600) / 2048;
/** Every character of the face advances 1228 of 2048 units, 599.609375 in thousandths of the size. */
export const CHARACTER_UNITS = (1228 * 1000) / 2048;
/** The width of n characters, computed as the font layout does, to the last bit. */
export function monospaceWidth(n: number): number {
  return n * CHARACTER_UNITS * (FONT_SIZE / 1000);
}
/** The space above an element whose top margin is set. */
export const ELEMENT_SPACE_ABOVE = 12;
/** Gap between the two columns of a dual dialogue (20 screen pixels). */
export const DUAL_COLUMN_GAP = 15;

export const IS_BOLD = 1;
export const IS_ITALIC = 2;
export const IS_STRIKETHROUGH = 4;
export const IS_UNDERLINE = 8;
export const IS_HIGHLIGHT = 128;

/** The seven element names that have a named style of their own. */
export const STYLED_ELEMENTS = ["scene", "action", "character", "dialogue", "parenthetical", "transition", "shot"] as const;

export type Alignment = "left" | "center" | "right";

export interface ParagraphStyle {
  /** Left, top, right, bottom, in points. */
  margin: [number, number, number, number];
  alignment: Alignment;
}

/** A length in inches as points; anything that is not a number counts as 0. */
export function points(inches: unknown): number {
  const value = Number(inches);
  return Number.isFinite(value) ? value * POINTS_PER_INCH : 0;
}

/** How an element's named style aligns its lines. */
export function elementAlignment(name: string): Alignment {
  return name === "transition" ? "right" : "left";
}

function style(left: number, top: number, right: number, alignment: Alignment = "left"): ParagraphStyle {
  return { margin: [left, top, right, 0], alignment };
}

/** The named paragraph styles for a script's element and page geometry. */
export function pdfStyles(settings: ScriptSettings): Record<string, ParagraphStyle> {
  const elements = settings.elements;
  const styles: Record<string, ParagraphStyle> = {};
  for (const name of STYLED_ELEMENTS) {
    const element = elements[name];
    const alignment = elementAlignment(name);
    const left = points(element?.marginLeft);
    const right = points(element?.marginRight);
    styles[name] = style(left, Number(element?.topMargin) > 0 ? ELEMENT_SPACE_ABOVE : 0, right, alignment);
    styles[`${name}_top`] = style(left, 0, right, alignment);
  }
  styles.contd_character = style(points(elements.character?.marginLeft), 0, 0);
  styles.dual_dialogue = style(0, ELEMENT_SPACE_ABOVE, 0);
  styles.dual_dialogue_top = style(0, 0, 0);
  styles.character_dual = style(0, 0, 0, "center");
  styles.parenthetical_dual = style(36, 0, 0);
  styles.dialogue_dual = style(0, 0, 0);
  styles.page_break = style(0, 0, 0);
  // Half of the distance from the paper's edge to the heading text.
  styles.scene_num_left = style(-(points(elements.scene?.marginLeft) + points(settings.pages.marginLeft)) / 2, 0, 0);
  styles.scene_num_right = style(0, 0, 0, "right");
  return styles;
}

/**
 * The CSS declarations of a style text as an object. Later declarations of
 * a property win; blank pieces are dropped.
 */
export function parseStyleString(css: string): Record<string, string> {
  const properties: Record<string, string> = {};
  for (const piece of css.split(";")) {
    if (piece.trim() === "") continue;
    const [name, value = ""] = piece.split(":");
    Object.defineProperty(properties, name.trim(), { value: value.trim(), enumerable: true, writable: true, configurable: true });
  }
  return properties;
}
