// The element types of a screenplay in the one order the whole frontend uses.

export const ELEMENT_NAMES = [
  "scene",
  "action",
  "character",
  "dialogue",
  "parenthetical",
  "transition",
  "shot",
  "custom",
  "dual_dialogue",
  "page_break",
] as const;

export type ElementName = (typeof ELEMENT_NAMES)[number];

/** The first eight names: the types a screenplay element can have. */
export const SCREENPLAY_ELEMENT_NAMES = ELEMENT_NAMES.slice(0, 8) as readonly ScreenplayElementName[];

export type ScreenplayElementName = Exclude<ElementName, "dual_dialogue" | "page_break">;

/** The Tab key cycles through these, `scene` to `shot`; `custom` is only chosen. */
export const TAB_CYCLE: readonly ScreenplayElementName[] = SCREENPLAY_ELEMENT_NAMES.slice(0, 7);

export function isScreenplayElementName(value: unknown): value is ScreenplayElementName {
  return typeof value === "string" && (SCREENPLAY_ELEMENT_NAMES as readonly string[]).includes(value);
}

/** The type an element read from outside takes: its own when known, else `action`, so its text survives. */
export function readElementName(value: unknown): ScreenplayElementName {
  return isScreenplayElementName(value) ? value : "action";
}
