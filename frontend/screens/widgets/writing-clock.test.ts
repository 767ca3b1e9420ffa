import { createHeadlessEditor } from "@lexical/headless";
import { describe, expect, it } from "vitest";
import { ScreenplayNodes } from "../../document";
import { el, flowSettings, setDocument } from "../../layout/flow-test-kit";
import { registerPagination } from "../../layout/pagination";
import { countsReader, watchArrivals } from "./writing-clock";
import { $getRoot, HISTORIC_TAG, type EditorState } from "lexical";
import type { PageNode } from "../../document";
import { $element, $page, newTestEditor, update } from "../../document/test-editor";
import { ARRIVAL_TAG } from "../../editor/arrival";

describe("countsReader", () => {
  it("counts a script just opened as paginated, so opening it is no writing", () => {
    const editor = createHeadlessEditor({
      nodes: [...ScreenplayNodes],
      onError: (error) => {
        throw error;
      },
    });
    // Stored on one page without line totals, as a file from elsewhere may be.
    setDocument(editor, [Array.from({ length: 10 }, (_, k) => el("action", "a".repeat(120) + k))]);
    const settings = flowSettings(12);
    registerPagination(editor, () => settings);

    // The clock's first tick comes before the re-pagination has been committed.
    const first = countsReader(editor)(12);
    expect(first.pages).toBe(3 + 3 / 12);
    expect(first.words).toBe(10);
  });
});

describe("watchArrivals", () => {
  it("moves the day's start by what an import or a whole pasted file brings, and back when the history returns before it", () => {
    const editor = newTestEditor();
    update(editor, () => $getRoot().append($page(1, ["action", "Rain."])));
    const shifts: number[] = [];
    const stop = watchArrivals(editor, () => 54, (by) => shifts.push(by.words));
    const lastPage = () => $getRoot().getLastChild() as PageNode;
    const add = (text: string, tag: string[] = []) => editor.update(() => lastPage().append($element("action", text)), { discrete: true, tag });
    // The history hands back copies of earlier documents, never the same states.
    const back = (state: EditorState) => editor.setEditorState(editor.parseEditorState(state.toJSON()), { tag: HISTORIC_TAG });

    const beforeImport = editor.getEditorState();
    add("one two three", [ARRIVAL_TAG]);
    const afterImport = editor.getEditorState();
    add("written");
    expect(shifts).toEqual([3]);
    back(afterImport); // the writing undone: nothing moves
    expect(shifts).toEqual([3]);
    back(beforeImport); // the import undone
    expect(shifts).toEqual([3, -3]);
    back(afterImport); // and redone
    expect(shifts).toEqual([3, -3, 3]);
    stop();
  });
});
