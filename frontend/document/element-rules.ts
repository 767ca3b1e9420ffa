// Which element follows which: the Enter rule and the Tab cycle.
import { TAB_CYCLE, type ScreenplayElementName } from "../records/element-name";

export const ElementFollowTable: Readonly<Record<ScreenplayElementName, readonly ScreenplayElementName[]>> = Object.freeze({
  scene: ["action", "character", "transition", "shot"],
  action: ["character", "action", "scene"],
  character: ["dialogue", "parenthetical"],
  dialogue: ["character", "action", "parenthetical", "scene"],
  parenthetical: ["dialogue", "parenthetical"],
  transition: ["scene", "action", "character", "shot"],
  shot: ["scene", "action", "character", "transition"],
  custom: ["action"],
});

/** The type Enter makes after an element of the given type. */
export function typeAfterEnter(type: ScreenplayElementName): ScreenplayElementName {
  return ElementFollowTable[type][0];
}

/** The next type of the global Tab cycle; `shot` and `custom` go to `scene`. */
export function nextInCycle(type: ScreenplayElementName): ScreenplayElementName {
  const at = TAB_CYCLE.indexOf(type);
  return at < 0 || at === TAB_CYCLE.length - 1 ? TAB_CYCLE[0] : TAB_CYCLE[at + 1];
}

/** The previous type of the cycle; `scene` and `custom` go to `shot`. */
export function previousInCycle(type: ScreenplayElementName): ScreenplayElementName {
  const at = TAB_CYCLE.indexOf(type);
  return at <= 0 ? TAB_CYCLE[TAB_CYCLE.length - 1] : TAB_CYCLE[at - 1];
}

export interface TabStep {
  type: ScreenplayElementName;
  i: number;
}

/**
 * One press of Tab (direction 1) or Shift+Tab (direction below 0) on an
 * element of type `type` whose previous element has type `previous` (null
 * when there is none); `i` is the element's position in the follow list.
 */
export function tabStep(
  type: ScreenplayElementName,
  previous: ScreenplayElementName | null,
  i: number,
  direction = 1,
): TabStep {
  if (direction < 0) return { type: previousInCycle(type), i: -1 };
  if (previous === null || i < 0) return { type: nextInCycle(type), i: -1 };
  const follow = ElementFollowTable[previous];
  const s = follow.indexOf(type) + 1;
  if (s === 0 || s === follow.length) return { type: nextInCycle(type), i: -1 };
  return { type: follow[s], i: s };
}
