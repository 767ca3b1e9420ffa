// @vitest-environment jsdom
import { cleanup } from "@testing-library/react";
import { $getRoot } from "lexical";
import { afterEach, describe, expect, it, vi } from "vitest";
import { UNDO_COMMAND } from "lexical";
import { $createPageBreakNode, $isDualDialogueNode, buildDualDialogue, type PageNode, type ScreenplayElementNode } from "../document";
import { $element, $page, $setPages } from "../document/test-editor";
import { newScriptSettings } from "../records/script-settings";
import { ADD_NOTE, REMOVE_NOTE, RENAME_CHARACTER, REORDER_SCENE, SCROLL_TO_NODE, UPDATE_NOTE } from "./commands";
import { $byKey, caret, dispatch, edit, keyAt, mountEditor, outline, read } from "./test-kit";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("REORDER_SCENE", () => {
  async function scenes() {
    const { editor } = await mountEditor();
    edit(editor, () => {
      const first = $page(1, ["scene", "A"], ["scene", "B"], ["action", "b1"]);
      first.append($createPageBreakNode());
      $setPages(first, $page(2, ["action", "b2"], ["scene", "C"], ["action", "c"]));
    });
    // Scene A is its heading alone; scene B runs over the break onto page 2.
    expect(outline(editor)).toEqual([["scene:A", "scene:B", "action:b1", "page_break:"], ["action:b2", "scene:C", "action:c"]]);
    const heading = (page: number, child: number) => keyAt(editor, page, child);
    return { editor, A: heading(0, 0), B: heading(0, 1), C: heading(1, 1) };
  }

  it("puts a scene moved onto a heading alone between that heading and the next", async () => {
    const { editor, A, C } = await scenes();
    expect(dispatch(editor, REORDER_SCENE, { key1: C, key2: A, isBefore: false })).toBe(true);
    expect(outline(editor).flat()).toEqual(["scene:A", "scene:C", "action:c", "scene:B", "action:b1", "page_break:", "action:b2"]);
  });

  it("appends a scene moved onto the last scene, taking every page it runs over", async () => {
    const { editor, B, C } = await scenes();
    dispatch(editor, REORDER_SCENE, { key1: B, key2: C, isBefore: false });
    expect(outline(editor)).toEqual([["scene:A", "scene:C", "action:c", "scene:B", "action:b1", "page_break:"], ["action:b2"]]);
  });

  it("moves a scene before a heading", async () => {
    const { editor, A, C } = await scenes();
    dispatch(editor, REORDER_SCENE, { key1: C, key2: A, isBefore: true });
    expect(outline(editor).flat()).toEqual(["scene:C", "action:c", "scene:A", "scene:B", "action:b1", "page_break:", "action:b2"]);
  });
});

describe("RENAME_CHARACTER", () => {
  // A speech too long for page 1 is split: page 2 opens with JANE (CONT'D).
  async function castWithContinuedPage() {
    const settings = newScriptSettings();
    settings.pages.linesPerPage = 12;
    const { editor } = await mountEditor(settings);
    edit(editor, () =>
      $setPages(
        $page(
          1,
          ["character", "JANE (CONT'D)"],
          ["dialogue", "Hello."],
          ["character", "bob"],
          ["dialogue", "Hi."],
          ["character", "jane (V.O.)"],
          ["dialogue", "One more thing. And another. Then a third. A fourth one here. The fifth. The sixth. Seven. Eight is here. Nine is long enough now. Ten at last. Eleven. Twelve to end it all."],
        ),
      ),
    );
    const continued = () => read(editor, () => ($getRoot().getLastChild() as PageNode).getContCharacter());
    expect(continued()).toBe("jane (V.O.)");
    const cues = () =>
      read(editor, () =>
        $getRoot()
          .getChildren()
          .flatMap((page) => (page as PageNode).getChildren())
          .filter((node) => (node as ScreenplayElementNode).getElement() === "character")
          .map((node) => node.getTextContent()),
      );
    return { editor, continued, cues };
  }

  it("renames every cue of the name, keeping extensions, and the continued page's cue", async () => {
    const { editor, continued, cues } = await castWithContinuedPage();
    expect(dispatch(editor, RENAME_CHARACTER, { old_name: "Jane", name: "  Janet " })).toBe(true);
    expect(cues()).toEqual(["Janet (CONT'D)", "bob", "Janet (V.O.)"]);
    expect(continued()).toBe("Janet");
  });

  it("renames the cues packed in a dual dialogue too, all in one undo step", async () => {
    const { editor } = await mountEditor();
    edit(editor, () => {
      $setPages($page(1, ["character", "MARA"], ["dialogue", "Hi."]));
      const block = buildDualDialogue([$element("character", "mara (V.O.)"), $element("dialogue", "Yes."), $element("character", "BO"), $element("dialogue", "No.")]);
      ($getRoot().getFirstChild() as PageNode).append(block);
    });
    const state = () =>
      read(editor, () => {
        const page = $getRoot().getFirstChild() as PageNode;
        const block = page.getChildren().find($isDualDialogueNode)!;
        return {
          cue: page.getFirstChild()!.getTextContent(),
          packed: block.getScreenplayElementsJSON().map((element) => element.children.map((run) => ("text" in run ? run.text : "")).join("")),
          shown: block.getScreenplayElements().map((entry) => entry.html),
        };
      });
    const before = state();
    dispatch(editor, RENAME_CHARACTER, { old_name: "Mara", name: "Maria" });
    const after = state();
    expect(after.cue).toBe("Maria");
    expect(after.packed).toEqual(["Maria (V.O.)", "Yes.", "BO", "No."]);
    expect(after.shown[0]).toContain("Maria (V.O.)");
    expect(after.shown[2]).toBe(before.shown[2]);
    dispatch(editor, UNDO_COMMAND, undefined);
    expect(state()).toEqual(before);
  });

  it("changes nothing when the old name is the new name trimmed", async () => {
    const { editor, continued, cues } = await castWithContinuedPage();
    dispatch(editor, RENAME_CHARACTER, { old_name: "jane", name: " jane " });
    expect(cues()).toEqual(["JANE (CONT'D)", "bob", "jane (V.O.)"]);
    expect(continued()).toBe("jane (V.O.)");
  });
});

describe("notes", () => {
  it("adds, updates and removes notes on the given element", async () => {
    const { editor } = await mountEditor();
    const key = keyAt(editor, 0, 0);
    vi.spyOn(Date, "now").mockReturnValue(1765000000123);
    const notes = () => read(editor, () => ($byKey(key) as ScreenplayElementNode).getNotes());
    const node = () => read(editor, () => $byKey(key));

    expect(dispatch(editor, ADD_NOTE, { node: node(), text: "Louder." })).toBe(true);
    expect(notes()).toEqual([{ id: "1765000000123", text: "Louder." }]);
    expect(dispatch(editor, UPDATE_NOTE, { node: node(), id: "1765000000123", text: "Softer." })).toBe(true);
    expect(notes()).toEqual([{ id: "1765000000123", text: "Softer." }]);
    expect(dispatch(editor, REMOVE_NOTE, { node: node(), id: 1765000000123 })).toBe(true);
    expect(notes()).toEqual([]);
  });
});

describe("SCROLL_TO_NODE", () => {
  it("scrolls the element into view and puts the caret at its start", async () => {
    const { editor } = await mountEditor();
    edit(editor, () => $setPages($page(1, ["scene", "INT. HALL"], ["action", "Quiet."])));
    const key = keyAt(editor, 0, 1);
    const scroll = vi.fn();
    editor.getElementByKey(key)!.scrollIntoView = scroll;
    expect(dispatch(editor, SCROLL_TO_NODE, key)).toBe(true);
    expect(scroll).toHaveBeenCalledWith({ behavior: "smooth", block: "center" });
    expect(caret(editor)).toBe("action:Quiet.@0");
  });
});
