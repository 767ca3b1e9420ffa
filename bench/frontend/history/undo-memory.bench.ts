// What an undo step costs in memory: bursts of typing, each its own step, on
// a short script and in the middle of the 120-page script, the heap measured
// after a full collection before and after. Goal: at most 50 KB a typed burst
// on the 120-page script, and about the same on both (independent of length).
import { createEmptyHistoryState, registerHistory } from "@lexical/history";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { $getRoot, $getSelection, $isRangeSelection, $isTextNode, type LexicalEditor } from "lexical";
import { afterAll, bench, describe } from "vitest";
import { $isPageNode, $isScreenplayElementNode } from "../../../frontend/document";
import { createUndoHistory, registerUndoHistory, UNDO_DEPTH, type UndoStep } from "../../../frontend/editor/undo-history";
import { registerPagination } from "../../../frontend/layout/pagination";
import { TYPING_BURST_MS } from "../../../frontend/layout/writer-steps";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { featureScriptJSON } from "../../../frontend/tests/fixtures/feature-script";
import { newBenchEditor } from "../kit";

setFlagsFromString("--expose-gc");
const gc = runInNewContext("gc") as () => void;

const BURSTS = 200;
const KEYS = "and the rain goes on. ";
const settings = newScriptSettings();

function heapAfterCollection(): number {
  for (let i = 0; i < 3; i++) gc();
  return process.memoryUsage().heapUsed;
}

/**
 * The script with the page flow and a history, on a clock of its own; the
 * caret at the end of an action on `page`. `framework`: the editor
 * framework's own history in place of ours, for scale.
 */
function writer(pages: number, page: number, framework = false) {
  const clock = { now: 1_000_000 };
  const editor = newBenchEditor();
  editor.setEditorState(editor.parseEditorState(JSON.stringify(featureScriptJSON(pages < 100 ? { elements: 40 } : {}))));
  registerPagination(editor, () => ({ pages: settings.pages, elements: settings.elements }), { now: () => clock.now });
  editor.update(() => {}, { discrete: true });
  const history = createUndoHistory();
  const theirs = createEmptyHistoryState();
  if (framework) {
    theirs.current = { editor, editorState: editor.getEditorState() };
    registerHistory(editor, theirs, TYPING_BURST_MS, () => clock.now, undefined, UNDO_DEPTH);
  } else {
    registerUndoHistory(editor, history);
  }
  const steps = () => (framework ? theirs.undoStack.length : history.undoStack.length);
  editor.update(
    () => {
      const target = $getRoot().getChildAtIndex(Math.min(page, $getRoot().getChildrenSize() - 1));
      if (!$isPageNode(target)) return;
      for (const element of target.getChildren()) {
        const run = $isScreenplayElementNode(element) && element.getElement() === "action" ? element.getLastDescendant() : null;
        if ($isTextNode(run)) return void run.selectEnd();
      }
    },
    { discrete: true },
  );
  return { editor, history, clock, steps };
}

function typeBursts(editor: LexicalEditor, clock: { now: number }, bursts: number) {
  for (let b = 0; b < bursts; b++) {
    clock.now += TYPING_BURST_MS + 1;
    for (const key of KEYS) {
      clock.now += 80;
      editor.update(
        () => {
          const selection = $getSelection();
          if ($isRangeSelection(selection)) selection.insertText(key);
        },
        { discrete: true },
      );
    }
  }
}

/** Per case: KB a step of each run, and the nodes a step keeps (ours). */
const results = new Map<string, { kb: number[]; nodes: number | null }>();
afterAll(() => {
  console.log(`\nundo steps: ${BURSTS} bursts of ${KEYS.length} keys, each its own step, heap after a full collection (least, median of the runs):`);
  for (const [name, { kb, nodes }] of results) {
    const sorted = [...kb].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    console.log(
      `  ${name}: ${sorted[0].toFixed(1)}, ${median.toFixed(1)} KB a step${nodes === null ? "" : ` (${nodes.toFixed(1)} nodes kept a step)`} beside the goal of 50 KB: ratio ${(median / 50).toFixed(2)}`,
    );
  }
});

describe("memory of an undo step", () => {
  for (const [name, pages, page, framework] of [
    ["a short script", 2, 0, false],
    ["the 120-page script, in its middle", 121, 60, false],
    ["the 120-page script with the framework's own history, for scale", 121, 60, true],
  ] as const) {
    bench(
      `${BURSTS} typed bursts on ${name}`,
      () => {
        const { editor, history, clock, steps } = writer(pages, page, framework);
        typeBursts(editor, clock, 5);
        const before = heapAfterCollection();
        const from = steps();
        typeBursts(editor, clock, BURSTS);
        const grown = heapAfterCollection() - before;
        const made = steps() - from;
        const perStep = grown / made / 1024;
        const kept = history.undoStack.slice(from).reduce((sum, step: UndoStep) => sum + step.nodes.size, 0) / made;
        const result = results.get(name) ?? { kb: [], nodes: framework ? null : kept };
        result.kb.push(perStep);
        results.set(name, result);
      },
      { iterations: 3, time: 0, warmupIterations: 0, warmupTime: 0, throws: true },
    );
  }
});
