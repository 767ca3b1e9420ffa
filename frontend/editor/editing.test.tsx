// @vitest-environment jsdom
import { cleanup } from "@testing-library/react";
import { $setSelection, KEY_BACKSPACE_COMMAND, KEY_DOWN_COMMAND, KEY_ENTER_COMMAND, KEY_TAB_COMMAND, type LexicalEditor } from "lexical";
import { afterEach, describe, expect, it, vi } from "vitest";
import { $createDualDialogueNode, $createPageBreakNode, type ScreenplayElementNode } from "../document";
import { $page, $setPages } from "../document/test-editor";
import { INSERT_PAGE_BREAK, SET_ELEMENT } from "./commands";
import { $nodeAt, $selectNodes, $selectRange, caret, dispatch, edit, mountEditor, outline, read } from "./test-kit";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function key(name: string, init: KeyboardEventInit = {}): KeyboardEvent {
  return new KeyboardEvent("keydown", { key: name, cancelable: true, ...init });
}

async function editorWith(...pages: [string, string][][]): Promise<LexicalEditor> {
  const { editor } = await mountEditor();
  edit(editor, () => $setPages(...pages.map((elements, i) => $page(i + 1, ...(elements as never[])))));
  return editor;
}

describe("Tab", () => {
  it("collapses a range over two elements to its focus and changes only the focus element", async () => {
    const editor = await editorWith([["scene", "INT. HALL - DAY"], ["action", "Rain."], ["character", "JANE"]]);
    edit(editor, () => $selectRange([$nodeAt(0, 1), 2], [$nodeAt(0, 2), 1]));
    const event = key("Tab");
    expect(dispatch(editor, KEY_TAB_COMMAND, event)).toBe(true);
    expect(event.defaultPrevented).toBe(true);
    // A cue after an action steps on to the next offer after it: action.
    expect(outline(editor)).toEqual([["scene:INT. HALL - DAY", "action:Rain.", "action:JANE"]]);
    expect(caret(editor)).toBe("action:JANE@1");
  });

  it("steps back with Shift and leaves Ctrl+Tab alone", async () => {
    const editor = await editorWith([["scene", "EXT. ROOF"]]);
    edit(editor, () => $selectRange([$nodeAt(0, 0), 0]));
    dispatch(editor, KEY_TAB_COMMAND, key("Tab", { shiftKey: true }));
    expect(outline(editor)).toEqual([["shot:EXT. ROOF"]]);
    // Shift+Tab as WebKitGTK reports it.
    const unnamed = key("Unidentified", { code: "Tab", shiftKey: true });
    expect(dispatch(editor, KEY_DOWN_COMMAND, unnamed)).toBe(true);
    expect(unnamed.defaultPrevented).toBe(true);
    expect(outline(editor)).toEqual([["transition:EXT. ROOF"]]);
    const withCtrl = key("Tab", { ctrlKey: true });
    expect(dispatch(editor, KEY_TAB_COMMAND, withCtrl)).toBe(false);
    expect(withCtrl.defaultPrevented).toBe(false);
    expect(outline(editor)).toEqual([["transition:EXT. ROOF"]]);
  });
});

describe("SET_ELEMENT", () => {
  it("turns a selected page break into an empty action with the caret in it", async () => {
    const editor = await editorWith([["action", "Before."]]);
    edit(editor, () => {
      const pageBreak = $createPageBreakNode();
      $nodeAt(0, 0).insertAfter(pageBreak);
      $selectNodes(pageBreak);
    });
    expect(dispatch(editor, SET_ELEMENT, { element: "action" })).toBe(true);
    expect(outline(editor)).toEqual([["action:Before.", "action:"]]);
    expect(caret(editor)).toBe("action:@0");
  });

  it("refuses a dual dialogue and reports false without a selection", async () => {
    const editor = await editorWith([["action", "A."]]);
    edit(editor, () => $selectRange([$nodeAt(0, 0), 0]));
    expect(dispatch(editor, SET_ELEMENT, { element: "dual_dialogue" })).toBe(false);
    edit(editor, () => $setSelection(null));
    expect(dispatch(editor, SET_ELEMENT, { element: "scene" })).toBe(false);
    expect(outline(editor)).toEqual([["action:A."]]);
  });

  it("recounts the element's lines for its new type", async () => {
    const editor = await editorWith([["action", "x".repeat(50)]]);
    edit(editor, () => $selectRange([$nodeAt(0, 0), 0]));
    dispatch(editor, SET_ELEMENT, { element: "dialogue" });
    // 50 characters at 35 to a line, and no blank line above a speech.
    expect(read(editor, () => ($nodeAt(0, 0) as ScreenplayElementNode).getLines())).toBe(2);
  });
});

describe("INSERT_PAGE_BREAK", () => {
  // Whatever stood around it, the caret ends where the writer types next: on the new page.
  it.each<[string, [string, string][], [number, number, number], string[][]]>([
    ["replaces an empty element by the break", [["action", "One."], ["character", ""], ["action", "Two."]], [0, 1, 0], [["action:One.", "page_break:"], ["action:", "action:Two."]]],
    ["puts the break after a non-empty element, which stays", [["action", "One."], ["action", "Two."]], [0, 0, 2], [["action:One.", "page_break:"], ["action:", "action:Two."]]],
    ["takes the empty element that follows", [["action", "One."], ["scene", ""]], [0, 0, 4], [["action:One.", "page_break:"], ["scene:"]]],
    ["at the end of the script", [["action", "One."]], [0, 0, 4], [["action:One.", "page_break:"], ["action:"]]],
  ])("%s, and puts the caret after it", async (_name, elements, [page, index, offset], expected) => {
    const editor = await editorWith(elements);
    edit(editor, () => $selectRange([$nodeAt(page, index), offset]));
    expect(dispatch(editor, INSERT_PAGE_BREAK, undefined)).toBe(true);
    expect(outline(editor)).toEqual(expected);
    expect(caret(editor)).toBe(`${expected[1][0].split(":")[0]}:@0`);
  });
});

describe("Enter", () => {
  it("inserts an empty action after a selected dual dialogue, with the caret in it", async () => {
    const editor = await editorWith([["action", "Before."], ["action", "After."]]);
    edit(editor, () => {
      const block = $createDualDialogueNode(3);
      $nodeAt(0, 0).insertAfter(block);
      $selectNodes(block);
    });
    const event = key("Enter");
    expect(dispatch(editor, KEY_ENTER_COMMAND, event)).toBe(true);
    expect(event.defaultPrevented).toBe(true);
    expect(outline(editor)).toEqual([["action:Before.", "dual_dialogue:", "action:", "action:After."]]);
    expect(caret(editor)).toBe("action:@0");
  });
});

describe("Backspace", () => {
  it("does nothing at the start of page 1", async () => {
    const editor = await editorWith([["action", "First."], ["action", "Second."]]);
    edit(editor, () => $selectRange([$nodeAt(0, 0), 0]));
    const event = key("Backspace");
    expect(dispatch(editor, KEY_BACKSPACE_COMMAND, event)).toBe(true);
    expect(event.defaultPrevented).toBe(true);
    expect(outline(editor)).toEqual([["action:First.", "action:Second."]]);
  });

  it("joins the first element of page 2 to the last element of page 1", async () => {
    // 53 full lines leave no room on page 1 for a two-line action.
    const full = "x".repeat(60 * 53);
    const editor = await editorWith([["action", full], ["action", "Next."]]);
    expect(outline(editor)).toEqual([[`action:${full}`], ["action:Next."]]);
    edit(editor, () => $selectRange([$nodeAt(1, 0), 0]));
    dispatch(editor, KEY_BACKSPACE_COMMAND, key("Backspace"));
    expect(outline(editor).flat()).toEqual([`action:${full}Next.`]);
  });
});

describe("a node selection of several nodes", () => {
  // A page break and an element picked with Shift+click, the later one
  // first: the commands go by document order, not by the order of picking.
  it.each([
    ["Enter puts the action after the first node", "enter", ["action:A", "page_break:", "action:", "action:B", "action:C"]],
    ["a page break follows the last node", "break", ["action:A", "page_break:", "action:B", "page_break:", "action:", "action:C"]],
    ["SET_ELEMENT changes the first node", "scene", ["action:A", "scene:", "action:B", "action:C"]],
  ])("%s", async (_name, command, expected) => {
    const editor = await editorWith([["action", "A"], ["action", "B"], ["action", "C"]]);
    edit(editor, () => {
      const pageBreak = $createPageBreakNode();
      $nodeAt(0, 0).insertAfter(pageBreak);
      $selectNodes($nodeAt(0, 2), pageBreak);
    });
    if (command === "enter") dispatch(editor, KEY_ENTER_COMMAND, key("Enter"));
    else if (command === "break") dispatch(editor, INSERT_PAGE_BREAK, undefined);
    else dispatch(editor, SET_ELEMENT, { element: "scene" });
    expect(outline(editor).flat()).toEqual(expected);
  });
});

describe("Escape", () => {
  it("keeps the focus and the caret in the editor", async () => {
    const editor = await editorWith([["action", "Rain."]]);
    const root = editor.getRootElement()!;
    root.focus();
    edit(editor, () => $selectRange([$nodeAt(0, 0), 2]));
    const event = key("Escape", { bubbles: true });
    root.dispatchEvent(event);
    expect(document.activeElement).toBe(root);
    expect(event.defaultPrevented).toBe(true);
    expect(caret(editor)).toBe("action:Rain.@2");
  });
});
