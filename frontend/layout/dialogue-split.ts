// Splitting a speech over a page bottom and joining the halves again.
import { $isTextNode, type LexicalNode } from "lexical";
import {
  $createScreenplayElementNode,
  type ScreenplayElementNode,
} from "../document";
import type { FlowSettings } from "./flow-nodes";
import { countElementLines, findSpeechSplitPoint, type SplitPoint } from "./line-measure";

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
