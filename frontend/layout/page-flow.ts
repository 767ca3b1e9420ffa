// Keeping pages filled to their line count: totals, pulling lines up from the
// following pages and pushing overflow down, with speeches split and joined at
// page bottoms. Everything here runs inside an editor update.
import { $isRootNode, type LexicalNode } from "lexical";
import {
  $createPageNode,
  $createScreenplayElementNode,
  $isDualDialogueNode,
  $isPageBreakNode,
  $isPageNode,
  $isScreenplayElementNode,
  type DualDialogueNode,
  type PageNode,
  type ScreenplayElementNode,
} from "../document";
import { continuesDualDialogue, goesOnDualDialogue, joinDualDialogue, splitDualDialogue } from "./dual-split";
import { areSplitHalves, fullLines, mergeDialogue, splitAtLines, splitDialogue, splitsOffText } from "./dialogue-split";
import {
  isCue,
  isFlowNode,
  isParenthetical,
  isSceneHeading,
  isSpeech,
  isTransition,
  linesOf,
  marginLinesOf,
  type FlowSettings,
} from "./flow-nodes";
import { stripParentheticals } from "../storage/util";
import { canSplitSpeech, charsPerLineOfSpeech, countElementLines, findSplitInChildren } from "./line-measure";

/** More overflowing nodes than this are laid onto new pages in one pass. */
export const DIRECT_LAYOUT_THRESHOLD = 20;

// A cue, a parenthetical or a scene heading never ends a page that has a
// successor: each belongs with what follows it.
const keptWithNext = (node: LexicalNode | null): node is ScreenplayElementNode =>
  isCue(node) || isParenthetical(node) || isSceneHeading(node);

/** The cue text of the nearest `character` element at or before `node`, or "". */
function cueAtOrBefore(node: ScreenplayElementNode): string {
  for (let el: ScreenplayElementNode | null = node; el !== null; el = el.getPrevNode()) {
    if (el.getElement() === "character") return el.getTextContent();
  }
  return "";
}

/** Whether two cue texts name one character: extensions and case aside. */
function sameSpeaker(a: string, b: string): boolean {
  return stripParentheticals(a).toUpperCase() === stripParentheticals(b).toUpperCase();
}

/**
 * The page's line total, setting its continuation marks on the way; null when
 * the page was removed or holds a node that does not belong on a page.
 */
export function pageLineTotal(page: PageNode, settings: FlowSettings): number | null {
  const L = settings.pages.linesPerPage;
  let children = page.getChildren();
  if (children.length === 0) {
    const parent = page.getParent();
    if ($isRootNode(parent) && parent.getChildrenSize() === 1) {
      page.append($createScreenplayElementNode("action"));
      return 0;
    }
    page.remove();
    return null;
  }

  let sum = 0;
  for (let q = 0; q < children.length; q++) {
    const child = children[q];
    const last = q === children.length - 1;
    if ($isScreenplayElementNode(child)) {
      if (q === 0) {
        const before = child.getPrevNode();
        const type = child.getElement();
        if (before !== null && ((type === "dialogue" && before.getElement() === "dialogue") || type === "parenthetical")) {
          // Looked up on every count, not only when the mark appears: a page
          // stays continued while the speech at its top changes (another
          // speech pushed down or pulled up), and its speaker with it. A
          // stored name of the same speaker stays, as a rename left it.
          const cue = cueAtOrBefore(before);
          if (!page.isSplitTop() || !sameSpeaker(page.getContCharacter(), cue)) page.splitTop(true, cue);
          sum += 1;
        } else if (page.isSplitTop()) {
          page.splitTop(false);
        }
        sum -= child.getMarginLines();
      }
      if (last) {
        const after = child.getNextNode();
        if (isSpeech(child) && (isSpeech(after) || isParenthetical(after))) {
          if (!page.isSplitBottom()) page.splitBottom(true);
          sum += 1;
        } else if (page.isSplitBottom()) {
          page.splitBottom(false);
        }
      }
      sum += child.getLines();
    } else if ($isDualDialogueNode(child) || $isPageBreakNode(child)) {
      // Neither block continues a speech, so a page that starts or ends with
      // one carries no continuation mark on that side.
      sum += child.getLines();
      if (q === 0) {
        if ($isDualDialogueNode(child)) sum -= 1;
        if (page.isSplitTop()) page.splitTop(false);
      }
      if (last && page.isSplitBottom()) page.splitBottom(false);
      if ($isPageBreakNode(child) && sum < L) sum = L;
    } else if ($isPageNode(child)) {
      for (const inner of child.getChildren()) child.insertBefore(inner);
      child.remove();
      children = page.getChildren();
      q--;
    } else {
      return null;
    }
  }
  return sum;
}

/** Recomputes a page, fills it from the following pages, moves its overflow on and renumbers it. */
export function reflowPage(page: PageNode, settings: FlowSettings): void {
  // A change runs on to the following pages; a loop, not a call per page, so
  // that a long document never runs out of stack.
  for (let next: PageNode | null = page; next !== null; ) next = reflowOnePage(next, settings);
}

/** Reflows one page (and what changed before it); the page to reflow next, if any. */
function reflowOnePage(page: PageNode, settings: FlowSettings): PageNode | null {
  const L = settings.pages.linesPerPage;
  const oldLines = page.getLines();
  const oldTop = page.isSplitTop();
  const oldBottom = page.isSplitBottom();
  let total = pageLineTotal(page, settings);
  if (total === null || total === 0) return null;
  const oldBoundary = boundary(page);

  try {
    if (total < L) {
      pullUpLines(page, total, settings);
      // A joined speech is split again below with the room the page really has.
      total = pageLineTotal(page, settings) ?? total;
    }
    total = pushOverflowDown(page, total, settings);
  } catch (error) {
    console.error(error);
    throw error;
  }
  // Moves and splits above track the total only roughly (the marks they
  // change are counted on the next look); store the exact one.
  const exact = pageLineTotal(page, settings);
  if (exact === null) return null;
  total = exact;

  let changed = false;
  const number = pageNumberAfter(page);
  if (page.getNumber() !== number) {
    page.setNumber(number);
    changed = true;
  }
  if (total !== oldLines) {
    page.setLines(total);
    changed = true;
  }
  // A mark changing on this side changes what the neighbour should show.
  if (page.isSplitTop() !== oldTop || page.isSplitBottom() !== oldBottom) changed = true;

  if (changed) {
    const previous = page.getPreviousSibling();
    if ($isPageNode(previous)) reflowPage(previous, settings);
    if (!page.isAttached()) return null;
  }
  // Nodes that crossed to or from the next page change it even when this
  // page's total stays: follow them now rather than one page per pass, which
  // would run a long document into the transform limit.
  if (changed || boundary(page) !== oldBoundary) {
    const next = page.getNextSibling();
    if ($isPageNode(next)) return next;
  }
  return null;
}

/**
 * The page's number: one more than the page before it. Counting the pages
 * before it would cost the square of the page count over a long document;
 * a page whose number changes reflows the page after it, so the numbers
 * settle all the same.
 */
function pageNumberAfter(page: PageNode): number {
  const previous = page.getPreviousSibling();
  if (previous === null) return 1;
  return $isPageNode(previous) ? previous.getNumber() + 1 : page.getIndexWithinParent() + 1;
}

/** What stands on either side of the break after this page. */
function boundary(page: PageNode): string {
  const next = page.getNextSibling();
  const nextFirst = $isPageNode(next) ? next.getFirstChild() : null;
  return `${page.getLastChild()?.getKey()}|${page.getChildrenSize()}|${next?.getKey()}|${nextFirst?.getKey()}`;
}

/** Would a speech of these children split after `keep` of them within `room`? */
function splitsWithin(children: (LexicalNode | null)[], keep: number, room: number, settings: FlowSettings): boolean {
  const { point } = findSplitInChildren(children, charsPerLineOfSpeech(settings.elements), room);
  if (!splitsOffText(point)) return false;
  return point.char !== null ? point.child >= keep : point.child > keep;
}

/** Moves whole nodes (and a speech's first part) from the following pages onto this one. */
export function pullUpLines(page: PageNode, total: number, settings: FlowSettings): number {
  const L = settings.pages.linesPerPage;
  let T = total;
  const firstSource = page.getNextSibling();
  if (!$isPageNode(firstSource)) return T;
  // A cut dual dialogue at the foot of the page takes back what now fits of its rest.
  const foot = page.getLastChild();
  const rest = firstSource.getFirstChild();
  if ($isDualDialogueNode(foot) && $isDualDialogueNode(rest) && goesOnDualDialogue(foot) && continuesDualDialogue(rest)) {
    const before = foot.getLines();
    if (joinDualDialogue(foot, rest, L - T + before - 1, settings.pages)) T += foot.getLines() - before;
  }
  let source: PageNode = firstSource;
  let candidate: LexicalNode | null = source.getFirstChild();
  const pulled: LexicalNode[] = [];
  // Pages whose candidates ran out; removed once the pulled nodes have moved,
  // so that nodes left behind by keep-with-next are never lost with them.
  const drained: PageNode[] = [];

  gather: while (T <= L) {
    while (candidate === null) {
      drained.push(source);
      const following: LexicalNode | null = source.getNextSibling();
      if (!$isPageNode(following)) break gather;
      source = following;
      candidate = source.getFirstChild();
    }
    if (!isFlowNode(candidate)) break;
    // The rest of a cut dual dialogue stays where its cut put it.
    if ($isDualDialogueNode(candidate) && continuesDualDialogue(candidate)) break;
    const lines = candidate.getLines();
    if (T + lines > L) break;
    pulled.push(candidate);
    T += lines;
    if ($isPageBreakNode(candidate)) T = L;
    candidate = candidate.getNextSibling();
  }

  // The page's own "(MORE)" line goes when its last speech is continued here.
  const closing = page.isSplitBottom() ? 1 : 0;
  const room = L - T + closing;
  // A speech brought up to be split again below; it may overfill the page.
  let toSplit: ScreenplayElementNode | null = null;
  if (room > 0 && isSpeech(candidate)) {
    const speech: ScreenplayElementNode = candidate;
    const tail = pulled.length > 0 ? pulled[pulled.length - 1] : page.getLastChild();
    if (isSpeech(tail)) {
      // Join the halves when the joined text offers a later split point that
      // lands in the free lines; pushOverflowDown splits it there.
      // A second half cut at a line break is weighed with the break back in place.
      const atBreak = speech.getStyles().breakBefore === true;
      const joined = [...tail.getChildren(), ...(atBreak ? [null] : []), ...speech.getChildren()];
      if (
        canSplitSpeech(tail.getTextContent(), speech.getTextContent(), tail.getLines(), room, settings.elements, atBreak ? "\n" : " ") &&
        splitsWithin(joined, tail.getChildrenSize(), room + tail.getLines(), settings)
      ) {
        T += speech.getLines() - closing;
        toSplit = mergeDialogue(tail, speech, settings);
      }
    } else if (
      room > 2 &&
      canSplitSpeech(null, speech.getTextContent(), 0, room, settings.elements) &&
      splitsWithin(speech.getChildren(), 0, room, settings)
    ) {
      pulled.push(speech);
      T += speech.getLines() - closing;
      toSplit = speech;
      candidate = speech.getNextSibling();
    }
  }

  // A cue or parenthetical never ends the page while its speech stays behind;
  // nor does a whole speech that would need a "(MORE)" line on a full page,
  // nor the element that a transition left behind would follow.
  while (pulled.length > 0) {
    const tail = pulled[pulled.length - 1];
    const needsMore = isSpeech(tail) && tail !== toSplit && (isParenthetical(candidate) || isSpeech(candidate));
    const endsBeforeTransition =
      $isScreenplayElementNode(tail) && tail !== toSplit && isTransition(candidate) && fitsWithTransition([tail], candidate, L);
    if (keptWithNext(tail) || (needsMore && T >= L) || endsBeforeTransition) {
      pulled.pop();
      T -= tail.getLines();
      candidate = tail;
    } else {
      break;
    }
  }

  let end = page.getLastChild();
  for (const node of pulled) {
    if ($isScreenplayElementNode(end) && $isScreenplayElementNode(node) && ((isSpeech(node) && isSpeech(end)) || areSplitHalves(end, node))) {
      end = mergeDialogue(end, node, settings);
    } else {
      if (end === null) page.append(node);
      else end.insertAfter(node);
      end = node;
    }
  }
  for (const emptied of drained) {
    if (emptied.isAttached() && emptied.getChildrenSize() === 0) emptied.remove();
  }
  return T;
}

/** Moves what does not fit, and a trailing cue or parenthetical, to the next page. */
export function pushOverflowDown(page: PageNode, total: number, settings: FlowSettings): number {
  const L = settings.pages.linesPerPage;
  // Element counts stop at a page; an element taller than that must be seen
  // whole here. That walks all its text: once per node, until something is cut.
  const measured = new Map<LexicalNode, number>();
  const real = (node: LexicalNode): number => {
    if (!$isScreenplayElementNode(node)) return linesOf(node);
    // Counts below a page are exact.
    if (node.getLines() < L) return node.getLines();
    let lines = measured.get(node);
    if (lines === undefined) measured.set(node, (lines = fullLines(node, settings)));
    return lines;
  };
  let T = total;
  for (const child of page.getChildren()) T += real(child) - linesOf(child);
  const overflow: LexicalNode[] = [];
  let stay: LexicalNode | null = page.getLastChild();
  // Gathered from the foot up and turned once: putting each in front would
  // cost the square of a long import's length.
  while (T > L && stay !== null) {
    overflow.push(stay);
    T -= real(stay);
    stay = stay.getPreviousSibling();
  }
  overflow.reverse();
  const overflowed = overflow.length > 0;

  const room = L - T + (page.isSplitBottom() ? 1 : 0);
  const head = overflow[0];
  if (room >= 2 && isSpeech(head)) {
    if (head.getLines() === room && !page.isSplitBottom()) {
      overflow.shift();
      stay = head;
      T = L;
    } else if (head.getLines() >= room || isParenthetical(head.getNextNode())) {
      // At exactly the room on a page that ends inside the speech, "(MORE)"
      // no longer fits: split it rather than send it on whole, which the
      // next pull-up would only bring back.
      let [first] = splitDialogue(head, room, settings);
      // A speech taller than a page is cut at a line end when no sentence ends in the room.
      if (first === null && real(head) > L) first = splitAtLines(head, room - 1 - head.getMarginLines(), L - 2, settings);
      if (first !== null) {
        overflow.splice(0, 1, ...piecesAfter(first, head));
        stay = first;
        T += room;
      }
    }
  } else if (stay !== null && $isDualDialogueNode(head) && head.getLines() > L + 1) {
    // A cut is not undone: with a count above it out of date, count again and start over.
    if (recountElements(page, settings)) return pushOverflowDown(page, pageLineTotal(page, settings) ?? total, settings);
    // A dual dialogue taller than a page is cut at the foot of this one, as a tall action is.
    const first = splitDualDialogue(head, room - head.getMarginLines(), settings.pages);
    if (first !== null) {
      overflow.splice(0, 1, ...piecesAfter(first, head));
      stay = first;
      T += first.getLines();
    }
  } else if (stay !== null && isTallPiece(head, real, L) && room - head.getMarginLines() >= 1) {
    const first = splitAtLines(head, room - head.getMarginLines(), L, settings);
    if (first !== null) {
      overflow.splice(0, 1, ...piecesAfter(first, head));
      stay = first;
      T = L;
    }
  }

  measured.clear();

  const hasSuccessor = page.getNextSibling() !== null || overflow.length > 0;
  if (hasSuccessor) {
    while (keptWithNext(stay)) {
      overflow.unshift(stay);
      T -= stay.getLines();
      stay = stay.getPreviousSibling();
    }
    // A transition never opens the next page while the element it ends can
    // go along, with what is kept with that element, and leave this page something.
    const following = page.getNextSibling();
    const opening = overflow.length > 0 ? overflow[0] : $isPageNode(following) ? following.getFirstChild() : null;
    if (isTransition(opening) && $isScreenplayElementNode(stay)) {
      const group: ScreenplayElementNode[] = [stay];
      for (let before = stay.getPreviousSibling(); keptWithNext(before); before = before.getPreviousSibling()) group.unshift(before);
      if (group[0].getPreviousSibling() !== null && fitsWithTransition(group, opening, L)) {
        for (const node of group.reverse()) {
          overflow.unshift(node);
          T -= node.getLines();
        }
        stay = overflow[0].getPreviousSibling();
      }
    }
  }

  // Moving everything would only bring the same nodes to the top of the next
  // page: what fits on no page stays here, with the cues bound to it.
  if (stay === null && overflowed) {
    let keep = 0;
    while (keep < overflow.length - 1 && keptWithNext(overflow[keep])) keep++;
    const kept = overflow.splice(0, keep + 1);
    // An element too tall for the page under its heading and cue is cut where
    // the page ends, so that every page keeps its number and line total.
    const cut = cutTallElement(page, kept, real, settings);
    if (cut !== null) {
      overflow.unshift(...piecesAfter(cut, kept[kept.length - 1]));
      kept[kept.length - 1] = cut;
    }
    for (const node of kept) T += linesOf(node);
    T -= marginLinesOf(kept[0]);
  }

  if (overflow.length === 0) return T;

  for (let k = 0; k + 1 < overflow.length; k++) {
    const a = overflow[k];
    const b = overflow[k + 1];
    if (isSpeech(a) && isSpeech(b)) {
      overflow[k] = mergeDialogue(a, b, settings);
      overflow.splice(k + 1, 1);
    }
  }
  const lastMoved = overflow[overflow.length - 1];
  const nextPage = page.getNextSibling();
  if (isSpeech(lastMoved) && $isPageNode(nextPage)) {
    const first = nextPage.getFirstChild();
    if (isSpeech(first)) mergeDialogue(lastMoved, first, settings);
  }
  // Likewise a piece of a dual dialogue and its rest: cut again where they land.
  if ($isDualDialogueNode(lastMoved) && goesOnDualDialogue(lastMoved) && $isPageNode(nextPage)) {
    const first = nextPage.getFirstChild();
    if ($isDualDialogueNode(first) && continuesDualDialogue(first)) joinDualDialogue(lastMoved, first, 0, settings.pages, true);
  }

  if (overflow.length > DIRECT_LAYOUT_THRESHOLD) {
    layOutInTurn(page, overflow, settings);
    return T;
  }

  const following = page.getNextSibling();
  let target: PageNode;
  if ($isPageNode(following)) {
    target = following;
  } else {
    target = $createPageNode(page.getNumber() + 1);
    page.insertAfter(target);
  }
  const anchor = target.getFirstChild();
  for (const node of overflow) {
    if (anchor === null) target.append(node);
    else anchor.insertBefore(node);
  }
  return T;
}

/** Whether the nodes and the transition after them fit on one page together. */
function fitsWithTransition(nodes: readonly ScreenplayElementNode[], transition: ScreenplayElementNode, L: number): boolean {
  const lines = nodes.reduce((sum, node) => sum + node.getLines(), transition.getLines());
  return lines - nodes[0].getMarginLines() <= L;
}

/** Counts the page's elements again; whether any count was out of date. */
function recountElements(page: PageNode, settings: FlowSettings): boolean {
  let changed = false;
  for (const node of page.getChildren()) {
    if (!$isScreenplayElementNode(node)) continue;
    const before = node.getLines();
    countElementLines(node, settings.pages, settings.elements);
    if (node.getLines() !== before) changed = true;
  }
  return changed;
}

/** The pieces after the first of an element cut into pieces, up to the element itself. */
function piecesAfter(first: LexicalNode, last: LexicalNode): LexicalNode[] {
  const pieces: LexicalNode[] = [];
  for (let node = first.getNextSibling(); node !== null; node = node.getNextSibling()) {
    pieces.push(node);
    // By key: a node first written in this update is a new object.
    if (node.is(last)) break;
  }
  return pieces;
}

/** A piece of an element cut at a page end, or a non-speech element taller than a page. */
function isTallPiece(node: LexicalNode | undefined, real: (node: LexicalNode) => number, L: number): node is ScreenplayElementNode {
  return $isScreenplayElementNode(node) && node.getElement() !== "dialogue" && (node.isSplit() || real(node) > L);
}

/**
 * Cuts the last of the nodes that open a page (headings and cues before it)
 * where the page ends, when together they overfill it. Returns the first half.
 */
function cutTallElement(
  page: PageNode,
  kept: LexicalNode[],
  real: (node: LexicalNode) => number,
  settings: FlowSettings,
): ScreenplayElementNode | DualDialogueNode | null {
  const L = settings.pages.linesPerPage;
  const tall = kept[kept.length - 1];
  if (!$isScreenplayElementNode(tall) && !$isDualDialogueNode(tall)) return null;
  let used = page.isSplitTop() ? 1 : 0;
  kept.forEach((node, q) => {
    if (node === tall) return;
    // A cut is not undone: count the heading and cue above it as they stand now.
    if ($isScreenplayElementNode(node) && $isDualDialogueNode(tall)) countElementLines(node, settings.pages, settings.elements);
    used += linesOf(node) - (q === 0 ? marginLinesOf(node) : 0);
  });
  const room = L - used - (kept.length > 1 ? tall.getMarginLines() : 0);
  if (room + tall.getMarginLines() >= real(tall) || room < 2) return null;
  if ($isDualDialogueNode(tall)) return splitDualDialogue(tall, room, settings.pages);
  if (isSpeech(tall)) {
    const [first] = splitDialogue(tall, room, settings);
    return first ?? splitAtLines(tall, room - 1, L - 2, settings);
  }
  return splitAtLines(tall, room, L, settings);
}

/**
 * Lays the nodes onto new pages after `page`, in order, each page settled by
 * the page-end rules before the next is filled: cut any coarser, every new
 * page would be reflowed again, with the page before it, several times over.
 */
function layOutInTurn(page: PageNode, nodes: LexicalNode[], settings: FlowSettings): void {
  const L = settings.pages.linesPerPage;
  let current = $createPageNode(page.getNumber() + 1);
  page.insertAfter(current);
  let k = 0;
  for (;;) {
    // Past the foot, with a node or two beyond it for the rules that look
    // ahead; what does not stay moves on to the next new page.
    let used: number | null = null;
    for (const child of current.getChildren()) used = fill(used, child, L);
    let beyond = 0;
    let end = k;
    while (end < nodes.length && (used === null || used <= L + 1 || beyond < LOOK_AHEAD)) {
      if (used !== null && used > L + 1) beyond++;
      used = fill(used, nodes[end++], L);
    }
    // In one append: one by one, every node would write its neighbours too.
    current.append(...nodes.slice(k, end));
    k = end;
    const more = k < nodes.length;
    const next = more ? $createPageNode(current.getNumber() + 1) : null;
    if (next !== null) current.insertAfter(next);
    const total = pageLineTotal(current, settings);
    if (total === null) {
      // Not a page of flow nodes: leave the rest to the page's own reflow.
      if (next !== null) next.append(...nodes.slice(k));
      return;
    }
    pushOverflowDown(current, total, settings);
    const exact = pageLineTotal(current, settings);
    if (exact !== null) current.setLines(exact);
    if (next === null) return;
    current = next;
  }
}

/** Nodes beyond a page's foot that a new page is filled with before its end is settled. */
const LOOK_AHEAD = 2;

/** The running line count of a page being filled (null while empty), after one more node. */
function fill(used: number | null, node: LexicalNode, L: number): number {
  const sum = used === null ? linesOf(node) - marginLinesOf(node) : used + linesOf(node);
  return $isPageBreakNode(node) ? Math.max(sum, L) : sum;
}
