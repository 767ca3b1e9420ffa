// Random edits against the page flow, checking the layout after every commit.
import {
  $createParagraphNode,
  $createTextNode,
  $getRoot,
  $isLineBreakNode,
  $isTextNode,
  type LexicalEditor,
  type LexicalNode,
} from "lexical";
import { describe, expect, test } from "vitest";
import {
  $createDualDialogueNode,
  $createPageBreakNode,
  $isDualDialogueNode,
  $isPageBreakNode,
  $isPageNode,
  $isScreenplayElementNode,
  type ScreenplayElementNode,
} from "../document";
import { seededRandom } from "../tests/fixtures/feature-script";
import type { ScreenplayElementName } from "../records";
import { $buildNode, $speakerAtTop, flowEditor, flowSettings, setDocument, snapshot, type ElementDraft, type PageView } from "./flow-test-kit";
import { countElementLines } from "./line-measure";

const TYPES: ScreenplayElementName[] = ["scene", "action", "character", "dialogue", "parenthetical", "transition"];
const VOCAB = "go now wait the door is open we run I know she said yes no never again look out".split(" ");

type Rand = () => number;
const pick = <T,>(rand: Rand, list: readonly T[]): T => list[Math.floor(rand() * list.length)];
const int = (rand: Rand, lo: number, hi: number) => lo + Math.floor(rand() * (hi - lo + 1));

function randomText(rand: Rand, maxWords: number): string {
  const n = int(rand, 0, maxWords);
  let text = "";
  for (let i = 0; i < n; i++) {
    text += (i > 0 ? " " : "") + pick(rand, VOCAB);
    const r = rand();
    if (r < 0.15) text += ".";
    else if (r < 0.18) text += "?";
    else if (r < 0.2) text += "\n";
    else if (r < 0.21) text += "-";
  }
  return text;
}

function randomDraft(rand: Rand): ElementDraft {
  const type = pick(rand, TYPES);
  const long = type === "dialogue" || type === "action" ? rand() < 0.3 : false;
  return { type, text: randomText(rand, long ? 120 : 12) };
}

/** An element's text, with the line break before it that a cut at a line break took out. */
function $nodeText(node: ScreenplayElementNode): string {
  return (node.getStyles().breakBefore === true ? "\n" : "") + node.getTextContent();
}

/** Every screenplay element's text in document order: what pagination must never change. */
function $documentText(): string {
  let text = "";
  for (const page of $getRoot().getChildren()) {
    if (!$isPageNode(page)) continue;
    for (const node of page.getChildren()) if ($isScreenplayElementNode(node)) text += $nodeText(node);
  }
  return text;
}

function $elements(): ScreenplayElementNode[] {
  const out: ScreenplayElementNode[] = [];
  for (const page of $getRoot().getChildren()) {
    if ($isPageNode(page)) for (const node of page.getChildren()) if ($isScreenplayElementNode(node)) out.push(node);
  }
  return out;
}

function $flowNodes(): LexicalNode[] {
  return $getRoot()
    .getChildren()
    .flatMap((page) => ($isPageNode(page) ? page.getChildren() : []));
}

/** Length of the document text before a node on a page. */
function $textBefore(target: LexicalNode): number {
  let offset = 0;
  for (const node of $flowNodes()) {
    if (node.is(target)) return offset;
    if ($isScreenplayElementNode(node)) offset += $nodeText(node).length;
  }
  throw new Error("node not on a page");
}

interface Edit {
  name: string;
  /** Runs inside an update; returns the document text expected afterwards. */
  apply: (before: string) => string;
}

function randomEdit(rand: Rand): Edit {
  const r = rand();
  if (r < 0.3) {
    return {
      name: "insert element",
      apply: (before) => {
        const nodes = $flowNodes();
        const draft = randomDraft(rand);
        const node = $buildNode(draft);
        pick(rand, nodes).insertAfter(node);
        const offset = $textBefore(node);
        return before.slice(0, offset) + (draft.text ?? "") + before.slice(offset);
      },
    };
  }
  if (r < 0.45) {
    return {
      name: "delete node",
      apply: (before) => {
        const nodes = $flowNodes();
        const node = pick(rand, nodes);
        if (!$isScreenplayElementNode(node)) {
          node.remove();
          return before;
        }
        const offset = $textBefore(node);
        const length = $nodeText(node).length;
        node.remove();
        return before.slice(0, offset) + before.slice(offset + length);
      },
    };
  }
  if (r < 0.6) {
    return {
      name: "change type",
      apply: (before) => {
        const node = pick(rand, $elements());
        node.setElement(pick(rand, TYPES));
        // Type changes mark the first run so that the element is counted again.
        const first = node.getFirstChild();
        if (first) first.markDirty();
        return before;
      },
    };
  }
  if (r < 0.8) {
    return {
      name: "type text",
      apply: (before) => {
        const runs = $elements().flatMap((e) => e.getChildren().filter($isTextNode));
        if (runs.length === 0) return before;
        const run = pick(rand, runs);
        const parent = run.getParentOrThrow();
        let offset = $textBefore(parent) + ($isScreenplayElementNode(parent) ? $nodeText(parent).length - parent.getTextContentSize() : 0);
        for (const sibling of parent.getChildren()) {
          if (sibling.is(run)) break;
          offset += sibling.getTextContent().length;
        }
        const at = int(rand, 0, run.getTextContentSize());
        if (rand() < 0.3 && run.getTextContentSize() > 0) {
          const count = Math.min(int(rand, 1, 40), run.getTextContentSize() - at);
          run.spliceText(at, count, "");
          return before.slice(0, offset + at) + before.slice(offset + at + count);
        }
        const inserted = randomText(rand, 30).replace(/\n/g, " ");
        run.spliceText(at, 0, inserted);
        return before.slice(0, offset + at) + inserted + before.slice(offset + at);
      },
    };
  }
  if (r < 0.9) {
    return {
      name: "paste",
      apply: (before) => {
        const nodes = $flowNodes();
        let at = pick(rand, nodes);
        let firstPasted: LexicalNode | null = null;
        const count = int(rand, 1, 30);
        let inserted = "";
        for (let i = 0; i < count; i++) {
          let node: LexicalNode;
          let text: string;
          if (rand() < 0.4) {
            // What a plain paste brings: paragraphs, tabs and line feeds inside runs.
            text = randomText(rand, 20);
            const raw = text.replace(/ /, "\t ").replace(/\n/g, rand() < 0.5 ? "\n" : "\r\n");
            node = $createParagraphNode().append($createTextNode(raw));
            text = raw.replace("\t", "").replace(/\r\n/g, "\n\n");
          } else {
            const draft = randomDraft(rand);
            node = $buildNode(draft);
            text = draft.text ?? "";
          }
          at.insertAfter(node);
          at = node;
          firstPasted ??= node;
          inserted += text;
        }
        const offset = firstPasted ? $textBefore(firstPasted) : 0;
        return before.slice(0, offset) + inserted + before.slice(offset);
      },
    };
  }
  return {
    name: "insert block",
    apply: (before) => {
      const at = pick(rand, $flowNodes());
      at.insertAfter(rand() < 0.5 ? $createPageBreakNode() : $createDualDialogueNode(int(rand, 3, 12)));
      return before;
    },
  };
}

interface Violation {
  page: number;
  problem: string;
}

/** Checks the layout rules on the committed state; returns what is wrong. */
function checkLayout(editor: LexicalEditor, L: number, settings = flowSettings(L)): Violation[] {
  const problems: Violation[] = [];
  editor.getEditorState().read(() => {
    const pages = $getRoot().getChildren();
    if (pages.length === 0) problems.push({ page: 0, problem: "no page" });
    pages.forEach((page, index) => {
      const no = index + 1;
      const bad = (problem: string) => problems.push({ page: no, problem });
      if (!$isPageNode(page)) return bad(`${page.getType()} under the root`);
      if (page.getNumber() !== no) bad(`numbered ${page.getNumber()}`);
      const kids = page.getChildren();
      if (kids.length === 0) return bad("empty page");
      const first = kids[0];
      const last = kids[kids.length - 1];
      const prev = $isScreenplayElementNode(first) ? first.getPrevNode() : null;
      const startsInside =
        $isScreenplayElementNode(first) &&
        prev !== null &&
        ((first.getElement() === "dialogue" && prev.getElement() === "dialogue") || first.getElement() === "parenthetical");
      const next = $isScreenplayElementNode(last) ? last.getNextNode() : null;
      const endsInside =
        $isScreenplayElementNode(last) &&
        last.getElement() === "dialogue" &&
        next !== null &&
        (next.getElement() === "dialogue" || next.getElement() === "parenthetical");
      let sum = startsInside ? 1 : 0;
      kids.forEach((kid, q) => {
        if ($isScreenplayElementNode(kid)) {
          const probe = { lines: kid.getLines(), ...measureProbe(kid) };
          countElementLines(probe, settings.pages, settings.elements);
          if (probe.lines !== kid.getLines()) bad(`element ${q} stores ${kid.getLines()} lines, counts ${probe.lines}`);
          sum += kid.getLines() - (q === 0 ? kid.getMarginLines() : 0);
        } else if ($isDualDialogueNode(kid)) {
          sum += kid.getLines() - (q === 0 ? 1 : 0);
        } else if ($isPageBreakNode(kid)) {
          sum = Math.max(sum + kid.getLines(), L);
        } else {
          bad(`a ${kid.getType()} on the page`);
        }
      });
      if (page.isSplitTop() !== startsInside) bad(`splitTop ${page.isSplitTop()}, starts inside a speech ${startsInside}`);
      if (page.isSplitBottom() !== endsInside) bad(`splitBottom ${page.isSplitBottom()}, ends inside a speech ${endsInside}`);
      if (!page.isSplitTop() && page.getContCharacter() !== "") bad("cue without splitTop");
      if (endsInside) sum += 1;
      if (page.getLines() !== sum) bad(`stores ${page.getLines()} lines, holds ${sum}`);
      // A node that fits on no page stays where it is, with the cues and
      // parentheticals (and headings) bound to it; nothing else may over-fill a page or end
      // a page that has a successor.
      const unplaceable = sum > L && fitsNowhere(kids);
      if (sum > L && !unplaceable) bad(`${sum} lines`);
      const lastType = $isScreenplayElementNode(last) ? last.getElement() : "";
      const bound = KEPT_WITH_NEXT.includes(lastType);
      if (index < pages.length - 1 && bound && !unplaceable) bad(`ends with ${lastType}`);
      // A transition opens a page only when what it ends could not come along.
      const before = index > 0 ? (pages[index - 1] as typeof page).getChildren() : [];
      if ($isScreenplayElementNode(first) && first.getElement() === "transition" && before.length > 0) {
        let start = before.length - 1;
        while (start > 0 && KEPT_WITH_NEXT.includes(elementOf(before[start - 1]))) start--;
        const group = before.slice(start) as ScreenplayElementNode[];
        const fits = group.reduce((n, node) => n + node.getLines(), first.getLines()) - group[0].getMarginLines() <= L;
        if ($isScreenplayElementNode(before[before.length - 1]) && start > 0 && fits) bad("opens with a transition that could keep with what it ends");
      }
      // A continued part never opens with an empty line.
      if (startsInside && $isLineBreakNode((first as ScreenplayElementNode).getFirstChild())) bad("continues a speech with an empty line");
    });
  });
  return problems;
}

function measureProbe(kid: ScreenplayElementNode) {
  return {
    getElement: () => kid.getElement(),
    getChildren: () => kid.getChildren(),
    getMarginLines: () => kid.getMarginLines(),
    getStyles: () => kid.getStyles(),
    getLines(this: { lines: number }) {
      return this.lines;
    },
    setLines(this: { lines: number }, n: number) {
      this.lines = n;
    },
  };
}

const elementOf = (node: LexicalNode): string => ($isScreenplayElementNode(node) ? node.getElement() : "");

/** Element types that never end a page that has a successor. */
const KEPT_WITH_NEXT = ["scene", "character", "parenthetical"];

/** An over-full page must be one node that fits nowhere, with the headings and cues bound to it. */
function fitsNowhere(kids: LexicalNode[]): boolean {
  const bound = kids.slice(0, -1);
  return bound.every((k) => $isScreenplayElementNode(k) && KEPT_WITH_NEXT.includes(k.getElement()));
}

/** The continued pages whose "(CONT'D)" line names another than the speaker at their top. */
function wrongSpeakers(editor: LexicalEditor): string[] {
  return editor.getEditorState().read(() =>
    $getRoot()
      .getChildren()
      .filter($isPageNode)
      .filter((page) => page.isSplitTop() && page.getContCharacter() !== $speakerAtTop(page))
      .map((page) => `page ${page.getIndexWithinParent() + 1} names ${JSON.stringify(page.getContCharacter())}, continues ${JSON.stringify($speakerAtTop(page))}`),
  );
}

const withoutSpeakers = (pages: PageView[]) => pages.map(({ contd: _speaker, ...page }) => page);

function documentText(editor: LexicalEditor): string {
  return editor.getEditorState().read($documentText);
}

describe("random edits keep the layout", () => {
  test.each([
    [1, 54],
    [2, 54],
    [3, 20],
    [4, 20],
    [5, 12],
    [6, 30],
  ])("seed %i, %i lines per page", (seed, L) => {
    const rand = seededRandom(seed + 1000 * Number(process.env.FLOW_SEED_OFFSET ?? 0));
    const flow = flowEditor(flowSettings(L));
    const { editor } = flow;
    const initial: ElementDraft[] = Array.from({ length: 60 }, () => randomDraft(rand));
    setDocument(editor, [initial]);
    let expected = initial.map((s) => s.text ?? "").join("");

    for (let step = 0; step < 120; step++) {
      const edit = randomEdit(rand);
      editor.update(
        () => {
          expected = edit.apply($documentText());
        },
        { discrete: true },
      );
      expectSettledLayout(flow, L, expected, `seed ${seed}, step ${step} (${edit.name})`, edit.name !== "type text");
    }
  });
});

describe("a long paste is laid onto new pages settled", () => {
  // Far more nodes than a page holds go onto new pages in one pass; each
  // must already keep every rule, with nothing left to move.
  test.each([
    [11, 54, 150],
    [12, 54, 400],
    [13, 20, 120],
    [14, 12, 90],
    [15, 30, 200],
  ])("seed %i, %i lines per page, %i elements", (seed, L, count) => {
    const rand = seededRandom(seed + 1000 * Number(process.env.FLOW_SEED_OFFSET ?? 0));
    const flow = flowEditor(flowSettings(L));
    const initial: ElementDraft[] = Array.from({ length: 30 }, () => randomDraft(rand));
    setDocument(flow.editor, [initial]);
    for (let round = 0; round < 4; round++) {
      let expected = "";
      flow.editor.update(
        () => {
          const before = $documentText();
          let at = pick(rand, $flowNodes());
          let first: LexicalNode | null = null;
          let inserted = "";
          for (let k = 0; k < count; k++) {
            const draft = randomDraft(rand);
            const node = rand() < 0.03 ? $createPageBreakNode() : $buildNode(draft);
            at.insertAfter(node);
            at = node;
            first ??= node;
            if ($isScreenplayElementNode(node)) inserted += draft.text ?? "";
          }
          const offset = first === null ? 0 : $textBefore(first);
          expected = before.slice(0, offset) + inserted + before.slice(offset);
        },
        { discrete: true },
      );
      expectSettledLayout(flow, L, expected, `seed ${seed}, round ${round}`, true);
    }
  });
});

/** The layout keeps every rule and the text, and laying every page out again moves nothing. */
function expectSettledLayout(flow: ReturnType<typeof flowEditor>, L: number, expected: string, context: string, strict: boolean): void {
  const { editor, errors } = flow;
  expect(errors, context).toEqual([]);
  expect(documentText(editor), context).toBe(expected);
  expect(checkLayout(editor, L), context).toEqual([]);
  // Settled: paginating every page again changes nothing. Typing that
  // keeps an element's line count reflows no page, so a sentence end
  // typed into a continued speech waits for the next reflow there; so
  // does a cue changed pages before a continued page, which names its
  // speaker once it is laid out again.
  const settled = withoutSpeakers(snapshot(editor));
  editor.update(() => $getRoot().getChildren().forEach((page) => page.markDirty()), { discrete: true });
  expect(wrongSpeakers(editor), `${context}, settled`).toEqual([]);
  const again = withoutSpeakers(snapshot(editor));
  const moved = again.findIndex((page, k) => JSON.stringify(page) !== JSON.stringify(settled[k]));
  if (moved >= 0 && strict) {
    expect(again.slice(Math.max(0, moved - 1), moved + 2), `${context}, settled`).toEqual(settled.slice(Math.max(0, moved - 1), moved + 2));
  }
  expect(errors, `${context}, settled`).toEqual([]);
}
