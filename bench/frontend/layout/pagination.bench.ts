// Figures for the page flow in a headless editor: the generated feature-length
// script paginated whole on load, a keystroke at the end of page 1 whose extra
// line runs through every following page, and a keystroke that changes no
// line count. Medians are printed last. Goals: under 300 ms, 30 ms and 2 ms.
import { createHeadlessEditor } from "@lexical/headless";
import { $getRoot, $isTextNode, type LexicalEditor, type TextNode } from "lexical";
import { afterAll, bench, describe } from "vitest";
import { $isPageNode, ScreenplayNodes } from "../../../frontend/document";
import { registerPagination } from "../../../frontend/layout/pagination";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { featureElementJSON, featureScriptJSON, type FeatureElement } from "../../../frontend/tests/fixtures/feature-script";

const settings = newScriptSettings();
const flowSettings = () => ({ pages: settings.pages, elements: settings.elements });
const unpaginated = JSON.stringify(featureScriptJSON());

function newEditor(json: string): LexicalEditor {
  const editor = createHeadlessEditor({
    nodes: [...ScreenplayNodes],
    onError: (error) => {
      throw error;
    },
  });
  editor.setEditorState(editor.parseEditorState(json));
  return editor;
}

function paginated(json: string): LexicalEditor {
  const editor = newEditor(json);
  registerPagination(editor, flowSettings);
  editor.update(() => {}, { discrete: true });
  return editor;
}

/**
 * 120 pages filled to the last line (a heading, 25 actions of one line and
 * one of two), so that one more line on page 1 moves something on every page.
 */
function fullPagesJSON(pages: number): string {
  const json = featureScriptJSON({ elements: 1 });
  const elements: FeatureElement[] = [];
  for (let p = 0; p < pages; p++) {
    elements.push({ element: "scene", text: `INT. ROOM ${p + 1} - DAY` });
    for (let k = 0; k < 25; k++) elements.push({ element: "action", text: `She crosses to the window and looks out, beat ${k}.` });
    elements.push({ element: "action", text: "He waits by the door with the letter in his hand, then turns and walks back to the table." });
  }
  json.root.children[0].children = elements.map(featureElementJSON);
  return JSON.stringify(json);
}

const reference = paginated(unpaginated);
const paginatedJSON = JSON.stringify(reference.getEditorState().toJSON());

/** The last text run of page 1. */
function $endOfPage1(): TextNode {
  const page = $getRoot().getFirstChild();
  const run = $isPageNode(page) ? page.getLastDescendant() : null;
  if (!$isTextNode(run)) throw new Error("page 1 does not end with text");
  return run;
}

/** Page keys by first child, to count the pages a keystroke changed. */
function pageStarts(editor: LexicalEditor): string[] {
  return editor.getEditorState().read(() =>
    $getRoot()
      .getChildren()
      .map((page) => ($isPageNode(page) ? (page.getFirstChild()?.getKey() ?? "") : "")),
  );
}

/** Enough letters to open one more line on page 1's last element. */
const newLine = "x".repeat(70);

const fullJSON = JSON.stringify(paginated(fullPagesJSON(120)).getEditorState().toJSON());

/** Pages whose first node a keystroke at the end of page 1 changes. */
function pagesMoved(json: string): string {
  const editor = paginated(json);
  const before = pageStarts(editor);
  editor.update(() => $endOfPage1().setTextContent($endOfPage1().getTextContent() + newLine), { discrete: true });
  const after = pageStarts(editor);
  return `${after.filter((start, k) => start !== before[k]).length} of ${before.length}`;
}

console.log(
  `generated script: ${pageStarts(reference).length} pages, ${featureScriptJSON().root.children[0].children.length} elements; ` +
    `one more line at the end of page 1 moves the first node of ${pagesMoved(paginatedJSON)} pages there, ` +
    `of ${pagesMoved(fullJSON)} pages in the script of full pages`,
);

const durations = new Map<string, number[]>();
/** Runs fn and keeps its duration under the name, for the medians. */
function timed(name: string, fn: () => void): void {
  const start = performance.now();
  fn();
  const list = durations.get(name) ?? [];
  list.push(performance.now() - start);
  durations.set(name, list);
}

afterAll(() => {
  for (const [name, list] of durations) {
    const sorted = [...list].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    console.log(`median ${median.toFixed(2)} ms over ${list.length} runs: ${name}`);
  }
});

describe("page flow, 120-page script", () => {
  // Editors holding the loaded, not yet paginated script, made beforehand so
  // that only the pagination is timed.
  const loaded: LexicalEditor[] = Array.from({ length: 20 }, () => newEditor(unpaginated));
  bench(
    "paginate the whole script on load (goal: under 300 ms)",
    () => {
      const editor = loaded.pop() ?? newEditor(unpaginated);
      timed("whole script on load", () => {
        registerPagination(editor, flowSettings);
        editor.update(() => {}, { discrete: true });
      });
    },
    { iterations: 15, time: 0, warmupIterations: 3, warmupTime: 0, throws: true },
  );

  // Every keystroke starts from the script of full pages: the editors are
  // made beforehand so that only the keystroke is timed.
  const fresh: LexicalEditor[] = Array.from({ length: 30 }, () => paginated(fullJSON));
  bench(
    "keystroke at the end of page 1 pushing a line through every following page (goal: under 30 ms)",
    () => {
      const editor = fresh.pop() ?? paginated(fullJSON);
      timed("keystroke moving every page", () =>
        editor.update(() => {
          const run = $endOfPage1();
          run.setTextContent(run.getTextContent() + newLine);
        }, { discrete: true }),
      );
    },
    { iterations: 20, time: 0, warmupIterations: 3, warmupTime: 0, throws: true },
  );

  // Type and remove one letter in turn at the start of the first element of
  // page 60, whose line count stays the same.
  const plain = paginated(paginatedJSON);
  let typed = false;
  const $middleRun = (): TextNode => {
    const page = $getRoot().getChildAtIndex(60);
    const run = $isPageNode(page) ? page.getFirstDescendant() : null;
    if (!$isTextNode(run)) throw new Error("page 60 does not start with text");
    return run;
  };
  const pageLines = () => plain.getEditorState().read(() => $getRoot().getChildren().map((page) => ($isPageNode(page) ? page.getLines() : 0)).join());
  const linesBefore = pageLines();
  plain.update(() => $middleRun().spliceText(0, 0, "x"), { discrete: true });
  if (pageLines() !== linesBefore) throw new Error("the plain keystroke changes a line count");
  plain.update(() => $middleRun().spliceText(0, 1, ""), { discrete: true });
  bench(
    "keystroke that changes no line count (goal: under 2 ms)",
    () => {
      timed("keystroke keeping line counts", () =>
        plain.update(() => {
          if (typed) $middleRun().spliceText(0, 1, "");
          else $middleRun().spliceText(0, 0, "x");
          typed = !typed;
        }, { discrete: true }),
      );
    },
    { iterations: 200, time: 0, warmupIterations: 20, warmupTime: 0, throws: true },
  );
});
