// The undo history with the page flow installed: typing undoes by bursts, the
// history stops at its depth, and a step keeps only what its change touched.
import { createHeadlessEditor } from "@lexical/headless";
import {
  $getNodeByKey,
  $getRoot,
  $getSelection,
  $isRangeSelection,
  $isTextNode,
  REDO_COMMAND,
  UNDO_COMMAND,
  type LexicalEditor,
  type NodeKey,
  type TextNode,
} from "lexical";
import { beforeAll, describe, expect, it } from "vitest";
import { $isPageNode, $isScreenplayElementNode, ScreenplayNodes, type PageNode } from "../document";
import { registerPagination } from "../layout/pagination";
import { TYPING_BURST_MS } from "../layout/writer-steps";
import { newScriptSettings } from "../records/script-settings";
import { featureElementJSON, featureScriptJSON } from "../tests/fixtures/feature-script";
import { createUndoHistory, registerUndoHistory, UNDO_DEPTH, type UndoHistory, type UndoStep } from "./undo-history";

const settings = newScriptSettings();
const flow = () => ({ pages: settings.pages, elements: settings.elements });

// A scene's first lines, stored on one page.
const shortScript = featureScriptJSON({ elements: 1 });
shortScript.root.children[0].children = (
  [
    ["scene", "INT. KITCHEN - DAY"],
    ["action", "Steam rises over the stove."],
    ["character", "JANE"],
    ["dialogue", "Coffee?"],
  ] as const
).map(([element, text]) => featureElementJSON({ element, text }));

// Laid out once; each test opens a copy, as a stored script is opened.
let longScript = "";
beforeAll(() => {
  const { editor } = writerEditor(JSON.stringify(featureScriptJSON()));
  longScript = JSON.stringify(editor.getEditorState().toJSON());
});

interface Writer {
  editor: LexicalEditor;
  history: UndoHistory;
  clock: { now: number };
}

/** A headless editor on the stored document with the page flow and the editor's history, on a clock of its own. */
function writerEditor(stored: string): Writer {
  const clock = { now: 1_000_000 };
  const now = () => clock.now;
  const editor = createHeadlessEditor({
    nodes: [...ScreenplayNodes],
    onError: (error) => {
      throw error;
    },
  });
  editor.setEditorState(editor.parseEditorState(stored));
  registerPagination(editor, flow, { now });
  editor.update(() => {}, { discrete: true });
  const history = createUndoHistory();
  registerUndoHistory(editor, history);
  return { editor, history, clock };
}

/** The last run of the first element of this type with text, on the page at `page` or after it. */
function $runOn(page: number, type = "action"): TextNode {
  for (const candidate of $getRoot().getChildren().slice(page)) {
    if (!$isPageNode(candidate)) continue;
    for (const element of candidate.getChildren()) {
      if (!$isScreenplayElementNode(element) || element.getElement() !== type) continue;
      const run = element.getLastDescendant();
      if ($isTextNode(run) && run.getTextContentSize() > 10) return run;
    }
  }
  throw new Error(`no ${type} from page ${page + 1} on`);
}

function caretAtEnd(writer: Writer, page: number, type?: string): void {
  writer.editor.update(() => $runOn(page, type).selectEnd(), { discrete: true });
  writer.clock.now += 2 * TYPING_BURST_MS;
}

/** Types the text key by key, a key every 80 ms. */
function type(writer: Writer, text: string): void {
  for (const key of text) {
    writer.clock.now += 80;
    writer.editor.update(
      () => {
        const selection = $getSelection();
        if ($isRangeSelection(selection)) selection.insertText(key);
      },
      { discrete: true },
    );
  }
}

function undo(writer: Writer): void {
  writer.editor.dispatchCommand(UNDO_COMMAND, undefined);
  // Undo sets the state for the next commit; reading commits it.
  writer.editor.read(() => {});
}

/** What the pages read: numbers, totals, marks and the elements on each. */
function pages(editor: LexicalEditor): string[] {
  return editor.read(() =>
    $getRoot()
      .getChildren()
      .map((page) => {
        const p = page as PageNode;
        const elements = p.getChildren().map((child) => `${($isScreenplayElementNode(child) && child.getElement()) || child.getType()}:${child.getTextContent()}`);
        return JSON.stringify([p.getNumber(), p.getLines(), p.isSplitTop(), p.isSplitBottom(), elements]);
      }),
  );
}

const PROSE = "She crosses to the window and waits, the letter still in her hand. Rain on the glass. ";

describe("typing undoes by bursts, with the page flow installed", () => {
  it.each([
    ["a short script", () => JSON.stringify(shortScript), 0, "a few words", 1],
    // Long enough to end several lines: each end of a line moves elements on the following pages.
    ["the 120-page script, in its middle", () => longScript, 60, PROSE.repeat(3), 60],
  ])("one undo takes back a burst typed in %s", (_name, stored, page, text, pagesMoved) => {
    const writer = writerEditor(stored());
    caretAtEnd(writer, page);
    const before = pages(writer.editor);
    type(writer, text);
    const after = pages(writer.editor);
    expect(after.join("\n")).toContain(text.trim());
    // The burst did move the page flow as far as the case says.
    expect(after.filter((line, k) => line !== before[k]).length).toBeGreaterThanOrEqual(pagesMoved);

    undo(writer);
    expect(pages(writer.editor)).toEqual(before);
  });

  it.each([
    ["a pause", (writer: Writer) => (writer.clock.now += TYPING_BURST_MS + 1)],
    ["a move to another element", (writer: Writer) => caretAtEnd(writer, 0, "scene")],
    [
      "a command (Enter)",
      (writer: Writer) =>
        writer.editor.update(() => {
          const selection = $getSelection();
          if ($isRangeSelection(selection)) selection.insertParagraph();
        }, { discrete: true }),
    ],
  ])("%s ends a step", (_name, interrupt) => {
    const writer = writerEditor(JSON.stringify(shortScript));
    caretAtEnd(writer, 0);
    type(writer, " One");
    interrupt(writer);
    const first = pages(writer.editor);
    type(writer, " two");
    undo(writer);
    expect(pages(writer.editor)).toEqual(first);
  });
});

describe("the history's depth", () => {
  it(`keeps the last ${UNDO_DEPTH} steps and no more`, () => {
    const writer = writerEditor(JSON.stringify(shortScript));
    caretAtEnd(writer, 0);
    const steps = UNDO_DEPTH + 40;
    for (let i = 0; i < steps; i++) {
      type(writer, "x");
      writer.clock.now += TYPING_BURST_MS + 1;
    }
    expect(writer.history.undoStack).toHaveLength(UNDO_DEPTH);
    for (let i = 0; i < steps; i++) undo(writer);
    const action = writer.editor.read(() => $runOn(0).getTextContent());
    expect(action).toBe(`Steam rises over the stove.${"x".repeat(steps - UNDO_DEPTH)}`);
  });
});

/** The keys of the nodes a step puts back (made nodes, which it takes away, aside). */
function kept(step: UndoStep): NodeKey[] {
  return [...step.nodes].flatMap(([key, node]) => (node === null ? [] : [key]));
}

/** The page each node stands on in the editor now, by its page's index. */
function pageIndexes(editor: LexicalEditor, keys: NodeKey[]): number[] {
  return editor.read(() => {
    const indexes = new Set<number>();
    for (const key of keys) {
      let node = $getNodeByKey(key);
      while (node !== null && !$isPageNode(node)) node = node.getParent();
      if (node !== null) indexes.add(node.getIndexWithinParent());
    }
    return [...indexes].sort((a, b) => a - b);
  });
}

describe("a step keeps only what its change touched", () => {
  // At the end of the fourth element of page 61: its page has room for one more line.
  const caretOnPage61 = (writer: Writer) => {
    writer.editor.update(() => {
      const element = ($getRoot().getChildAtIndex(60) as PageNode).getChildAtIndex(3);
      const run = $isScreenplayElementNode(element) ? element.getLastDescendant() : null;
      if ($isTextNode(run)) run.selectEnd();
    }, { discrete: true });
    writer.clock.now += 2 * TYPING_BURST_MS;
  };

  it("a burst on page 61 of the long script that ends a line its page has room for keeps that run, element and page", () => {
    const writer = writerEditor(longScript);
    caretOnPage61(writer);
    const lines = () => writer.editor.read(() => ($getRoot().getChildAtIndex(60) as PageNode).getLines());
    const before = lines();
    type(writer, "xxxx xxxx xxxx");
    expect(lines()).toBe(before + 1);
    expect(writer.history.undoStack).toHaveLength(1);

    const step = writer.history.undoStack[0];
    expect(kept(step).map((key) => step.nodes.get(key)!.getType()).sort()).toEqual(["page", "screenplay_element", "text"]);
    expect(pageIndexes(writer.editor, kept(step))).toEqual([60]);
  });

  it("lines pushed down through the pages after it move elements, never whole pages onto new page nodes", () => {
    const writer = writerEditor(longScript);
    caretOnPage61(writer);
    const keysOfPages = () => writer.editor.read(() => $getRoot().getChildrenKeys());
    const before = keysOfPages();
    // Ends the line its page has room for, then one more that runs down to the last page.
    type(writer, "xxxxxx ".repeat(11));
    const step = writer.history.undoStack[0];
    expect(pageIndexes(writer.editor, kept(step)).length).toBeGreaterThan(60);
    // The same page nodes, in the same order: no page made or dropped on the way.
    expect(keysOfPages()).toEqual(before);
  });
});

describe("a step's size follows the change, not the script", () => {
  it.each([
    ["a short script", () => JSON.stringify(shortScript), 0],
    ["the 120-page script", () => longScript, 60],
  ])("a burst that ends no line, in %s, keeps its run and the caret alone", (_name, stored, page) => {
    const writer = writerEditor(stored());
    caretAtEnd(writer, page, "scene");
    type(writer, " so");
    expect(writer.history.undoStack).toHaveLength(1);
    const step = writer.history.undoStack[0];
    // Nothing sized by the document: the nodes the burst replaced and a selection.
    expect(Object.keys(step).sort()).toEqual(["nodes", "selection"]);
    expect([...step.nodes.values()].map((node) => node?.getType())).toEqual(["text"]);
    expect($isRangeSelection(step.selection) && step.selection.anchor.key).toBe([...step.nodes.keys()][0]);
  });
});

describe("undoing the whole history and redoing it", () => {
  it("gives back every state on the way, on the 120-page script", () => {
    const writer = writerEditor(longScript);
    const json = () => JSON.stringify(writer.editor.getEditorState().toJSON());
    const enter = () =>
      writer.editor.update(() => {
        const selection = $getSelection();
        if ($isRangeSelection(selection)) selection.insertParagraph();
      }, { discrete: true });
    const backspace = (count: number) => {
      for (let i = 0; i < count; i++) {
        writer.clock.now += 80;
        writer.editor.update(() => {
          const selection = $getSelection();
          if (!$isRangeSelection(selection)) return;
          const { offset } = selection.anchor;
          const run = selection.anchor.getNode();
          if ($isTextNode(run) && offset > 0) run.spliceText(offset - 1, 1, "", true);
        }, { discrete: true });
      }
    };
    const states = [json()];
    const steps: (() => void)[] = [
      () => caretAtEnd(writer, 60),
      () => type(writer, PROSE), // ends lines: the pages after it move
      () => enter(), // a new element
      () => type(writer, "NEW CUE"),
      () => backspace(4),
      () => caretAtEnd(writer, 2, "scene"),
      () => type(writer, " - LATER"),
      // A whole element goes, its runs with it.
      () => writer.editor.update(() => $runOn(5).getParentOrThrow().remove(), { discrete: true }),
      () => enter(),
      () => type(writer, PROSE.repeat(2)),
    ];
    for (const step of steps) {
      step();
      writer.clock.now += TYPING_BURST_MS + 1;
      if (json() !== states.at(-1)) states.push(json());
    }
    const depth = writer.history.undoStack.length;
    expect(depth).toBeGreaterThanOrEqual(6);

    const undone = [json()];
    for (let i = 0; i < depth; i++) {
      undo(writer);
      undone.push(json());
    }
    expect(undone.at(-1)).toBe(states[0]);
    expect(writer.history.redoStack).toHaveLength(depth);
    for (let i = 0; i < depth; i++) {
      writer.editor.dispatchCommand(REDO_COMMAND, undefined);
      writer.editor.read(() => {});
      // Each redo gives the state the matching undo left.
      expect(json()).toBe(undone[depth - 1 - i]);
    }
    expect(json()).toBe(states.at(-1));
  });
});
