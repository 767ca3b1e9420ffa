// Splitting a speech over a page bottom and joining the halves again.
import { $isTextNode, type LexicalNode } from "lexical";
import {
  $createScreenplayElementNode,
  $isScreenplayElementNode,
  type ScreenplayElementNode,
} from "../document";
import type { FlowSettings } from "./flow-nodes";
import { charsPerLine, countElementLines, findSpeechSplitPoint, lineStart, wrappedLines, type SplitPoint } from "./line-measure";

/** A split point that leaves something before it; splitting at the very start would make an empty half. */
export function splitsOffText(point: SplitPoint | null): point is SplitPoint {
  return point !== null && (point.char !== null || point.child > 0);
}

/**
 * Splits a speech so that its first half fits in `room` lines, "(MORE)"
 * included. Returns the new first half, or null when no point qualifies.
 */
export function splitDialogue(
  speech: ScreenplayElementNode,
  room: number,
  settings: FlowSettings,
): [ScreenplayElementNode | null, ScreenplayElementNode] {
  const { point, lines } = findSpeechSplitPoint(speech, room, settings.elements);
  if (!splitsOffText(point)) return [null, speech];

  const children = speech.getChildren();
  const taken: LexicalNode[] = children.slice(0, point.child);
  if (point.char !== null) {
    const run = children[point.child];
    // The sentence end and the character after it go with the first half.
    const cut = point.char + 2;
    if (!$isTextNode(run) || cut >= run.getTextContentSize()) taken.push(run);
    else taken.push(run.splitText(cut)[0]);
  }

  const first = $createScreenplayElementNode("dialogue", room - 1);
  first.setIsSplit(true).setStyle({ split: "pre" });
  first.append(...taken);
  speech.insertBefore(first);

  speech.setLines(lines - (room - 1));
  speech.setIsSplit(true).setStyle({ split: "post" });
  for (const note of speech.getNotes()) {
    first.addNote(note);
    speech.removeNote(note.id);
  }
  return [first, speech];
}

/** Joins a speech and the speech after it into the first; notes are kept once each. */
export function mergeDialogue(
  first: ScreenplayElementNode,
  second: ScreenplayElementNode,
  settings: FlowSettings,
): ScreenplayElementNode {
  for (const note of second.getNotes()) {
    if (!first.getNotes().includes(note)) first.addNote(note);
  }
  first.append(...second.getChildren());
  if (first.getStyles().split === "pre" && second.getStyles().split === "post") first.setIsSplit(false);
  second.remove();
  countElementLines(first, settings.pages, settings.elements);
  return first;
}

/** Printed lines of an element as it would print uncapped, its blank line above included. */
export function fullLines(element: ScreenplayElementNode, settings: FlowSettings): number {
  // Counts below a page are exact; only a capped count needs the walk.
  if (element.getLines() < settings.pages.linesPerPage) return element.getLines();
  const width = charsPerLine(element, settings.pages, settings.elements);
  return wrappedLines(element.getChildren(), width) + element.getMarginLines();
}

/**
 * Splits an element taller than a page after its first `lines` wrapped lines,
 * for a page that can hold no more of it. The first half takes the element's
 * styles and notes and is marked "pre", the rest "post". Returns the first
 * half, or null when the element is no longer than that.
 */
export function splitAtLine(element: ScreenplayElementNode, lines: number, settings: FlowSettings): ScreenplayElementNode | null {
  if (lines < 1) return null;
  const children = element.getChildren();
  const width = charsPerLine(element, settings.pages, settings.elements);
  const point = lineStart(children, width, lines);
  if (point === null || (point.child === 0 && !point.char)) return null;
  const taken: LexicalNode[] = children.slice(0, point.child);
  if (point.char) {
    const run = children[point.child];
    if ($isTextNode(run)) taken.push(run.splitText(point.char)[0]);
  }
  const first = $createScreenplayElementNode(element.getElement(), lines + element.getMarginLines());
  first.setStyles({ ...element.getStyles(), isSplit: true, split: "pre" });
  first.append(...taken);
  element.insertBefore(first);
  // The rest continues the element: no blank line above it.
  element.setIsSplit(true).setStyle({ split: "post", topMargin: 0 });
  for (const note of element.getNotes()) {
    first.addNote(note);
    element.removeNote(note.id);
  }
  return first;
}

/** Whether two neighbouring elements are the halves of one element split at a page end. */
export function areSplitHalves(first: LexicalNode | null, second: LexicalNode | null): boolean {
  return (
    $isScreenplayElementNode(first) &&
    $isScreenplayElementNode(second) &&
    first.getElement() === second.getElement() &&
    first.getStyles().split === "pre" &&
    second.getStyles().split === "post"
  );
}
