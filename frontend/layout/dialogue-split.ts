// Splitting a speech over a page bottom and joining the halves again.
import { $isLineBreakNode, $isTextNode, type LexicalNode, type TextNode } from "lexical";
import {
  $appendPiece,
  $createScreenplayElementNode,
  $isScreenplayElementNode,
  appendAll,
  type ElementStyles,
  type ScreenplayElementNode,
} from "../document";
import type { FlowSettings } from "./flow-nodes";
import { charsPerLine, countElementLines, findSpeechSplitPoint, lineStarts, wrappedLines, type SplitPoint } from "./line-measure";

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
  const { point } = findSpeechSplitPoint(speech, room, settings.elements);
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
  // The first half now follows whatever the speech followed.
  first.setIsSplit(true).setStyles(withBreakBefore({ ...first.getStyles(), split: "pre" }, speech.getStyles().breakBefore === true));
  appendAll(first, taken);
  speech.insertBefore(first);

  // The second half opens with its next line, never an empty one: a line
  // break at the cut goes, and joining the halves puts it back.
  const opening = speech.getFirstChild();
  const atBreak = $isLineBreakNode(opening) && opening.getNextSibling() !== null;
  if (atBreak) opening.remove();
  speech.setIsSplit(true).setStyles(withBreakBefore({ ...speech.getStyles(), split: "post" }, atBreak));
  // Counted as they stand: a half that re-wraps from a cut inside a line may
  // take a line more or less than the cut assumed, and a page laid out on the
  // assumption would be laid out again when the halves are counted.
  countElementLines(first, settings.pages, settings.elements);
  countElementLines(speech, settings.pages, settings.elements);
  for (const note of speech.getNotes()) {
    first.addNote(note);
    speech.removeNote(note.id);
  }
  return [first, speech];
}

/** The styles with the mark of a piece cut at a line break set or taken off. */
function withBreakBefore(styles: ElementStyles, flag: boolean): ElementStyles {
  const out = { ...styles };
  if (flag) out.breakBefore = true;
  else delete out.breakBefore;
  return out;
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
  $appendPiece(first, second);
  // Joined with its last piece, an element is whole again; a piece that
  // still has more after it stays marked.
  const more = second.getNextNode();
  const continued = more !== null && more.getElement() === second.getElement() && more.getStyles().split === "post";
  if (first.getStyles().split === "pre" && second.getStyles().split === "post" && !continued) first.setIsSplit(false);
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
 * Cuts an element taller than a page into pieces in one walk: the first
 * holds `first` wrapped lines, every later one `every` lines (a page each).
 * The first piece is marked "pre", the later ones "post" with no blank line
 * above; the element itself stays as the last piece and its notes go to the
 * first. Returns the first piece, or null when nothing is cut.
 */
export function splitAtLines(element: ScreenplayElementNode, first: number, every: number, settings: FlowSettings): ScreenplayElementNode | null {
  if (first < 1 || every < 1) return null;
  const children = element.getChildren();
  const width = charsPerLine(element, settings.pages, settings.elements);
  const points = lineStarts(children, width, first, every).filter((point) => point.child > 0 || point.char);
  if (points.length === 0) return null;

  const pieces: ScreenplayElementNode[] = [];
  let from = 0;
  // The rest of a run cut by the last point, and where in the run it begins.
  let carried: LexicalNode | null = null;
  let carriedChild = -1;
  let carriedAt = 0;
  // Whether the piece being made begins after a line break taken out.
  let breakBefore = element.getStyles().breakBefore === true;
  for (const point of points) {
    const taken: LexicalNode[] = [];
    if (carried !== null && point.child === carriedChild && point.char) {
      // A second cut in the same run.
      const [head, tail] = (carried as TextNode).splitText(point.char - carriedAt);
      taken.push(head);
      carried = tail;
      carriedAt = point.char;
    } else {
      if (carried !== null) taken.push(carried);
      carried = null;
      for (let k = from; k < point.child; k++) taken.push(children[k]);
      from = point.child;
      const run = children[point.child];
      if (point.char && $isTextNode(run)) {
        const [head, tail] = run.splitText(point.char);
        taken.push(head);
        carried = tail;
        carriedChild = point.child;
        carriedAt = point.char;
        from = point.child + 1;
      }
    }
    const piece = $createScreenplayElementNode(element.getElement(), pieces.length === 0 ? first + element.getMarginLines() : every);
    piece.setStyles(
      withBreakBefore(
        pieces.length === 0 ? { ...element.getStyles(), isSplit: true, split: "pre" } : { ...element.getStyles(), isSplit: true, split: "post", topMargin: 0 },
        breakBefore,
      ),
    );
    appendAll(piece, taken);
    element.insertBefore(piece);
    pieces.push(piece);
    // A piece never opens with an empty line: a line break at the cut goes,
    // and joining the pieces puts it back.
    breakBefore = !point.char && $isLineBreakNode(children[point.child]) && point.child + 1 < children.length;
    if (breakBefore) {
      children[point.child].remove();
      from = point.child + 1;
    }
  }
  // The rest continues the element: no blank line above it.
  element.setIsSplit(true).setStyles(withBreakBefore({ ...element.getStyles(), split: "post", topMargin: 0 }, breakBefore));
  for (const note of element.getNotes()) {
    pieces[0].addNote(note);
    element.removeNote(note.id);
  }
  return pieces[0];
}

/** Whether two neighbouring elements are the halves of one element split at a page end. */
export function areSplitHalves(first: LexicalNode | null, second: LexicalNode | null): boolean {
  return (
    $isScreenplayElementNode(first) &&
    $isScreenplayElementNode(second) &&
    first.getElement() === second.getElement() &&
    first.isSplit() &&
    second.getStyles().split === "post"
  );
}
