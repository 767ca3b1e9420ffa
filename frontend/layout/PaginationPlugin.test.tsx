// @vitest-environment jsdom
import { createEmptyHistoryState, registerHistory } from "@lexical/history";
import { LexicalComposer } from "@lexical/react/LexicalComposer";
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { act, render } from "@testing-library/react";
import { $getRoot, $isTextNode, UNDO_COMMAND, type LexicalEditor } from "lexical";
import { describe, expect, test } from "vitest";
import { ScreenplayNodes } from "../document";
import { el, flowEditor, flowSettings, setDocument, snapshot, update } from "./flow-test-kit";
import { registerPagination } from "./pagination";
import { PaginationPlugin } from "./PaginationPlugin";

const tenActions = Array.from({ length: 10 }, (_, k) => el("action", "a".repeat(60 * 2) + k));

describe("installing the transforms", () => {
  test("the plugin paginates, and again when a settings record is replaced", async () => {
    let editor: LexicalEditor | null = null;
    const Grab = () => {
      [editor] = useLexicalComposerContext();
      return null;
    };
    const config = { namespace: "test", nodes: [...ScreenplayNodes], onError: (error: Error) => { throw error; } };
    const settings = flowSettings(54);
    const view = (pages = settings.pages) => (
      <LexicalComposer initialConfig={config}>
        <PaginationPlugin pages={pages} elements={settings.elements} />
        <Grab />
      </LexicalComposer>
    );
    const { rerender } = render(view());
    act(() => setDocument(editor!, [tenActions]));
    // Ten actions of 4 lines: 39 lines on one page.
    expect(snapshot(editor!).map((p) => p.lines)).toEqual([39]);

    // Installing commits with the editor's next update cycle.
    await act(async () => rerender(view({ ...settings.pages, linesPerPage: 12 })));
    expect(snapshot(editor!).map((p) => p.lines)).toEqual([11, 11, 11, 3]);
  });

  test("the re-pagination after an install joins the previous undo step", async () => {
    const small = flowSettings(12);
    const { editor, uninstall } = flowEditor(flowSettings(54));
    registerHistory(editor, createEmptyHistoryState(), 0);
    setDocument(editor, [tenActions]);
    const loaded = snapshot(editor);

    update(editor, () => {
      const run = $getRoot().getFirstDescendant();
      if ($isTextNode(run)) run.setTextContent("typed");
    });
    uninstall();
    registerPagination(editor, () => small);
    update(editor, () => {});
    expect(snapshot(editor)).toHaveLength(4);

    editor.dispatchCommand(UNDO_COMMAND, undefined);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(snapshot(editor)).toEqual(loaded);
  });
});
