import { $getRoot } from "lexical";
import { describe, expect, it } from "vitest";
import { $isDualDialogueNode } from "./dual-dialogue-node";
import { readEditorStateJSON, writeEditorStateJSON } from "./editor-state-json";
import { $isPageBreakNode } from "./page-break-node";
import type { PageNode } from "./page-node";
import type { ScreenplayElementNode } from "./screenplay-element-node";
import { $page, $setPages, newTestEditor, update } from "./test-editor";

const text = (t: string, format = 0, style = "") =>
  ({ detail: 0, format, mode: "normal", style, text: t, type: "text", version: 1 });
const br = { type: "linebreak", version: 1 };
const element = (type: string, children: unknown[], extra: Record<string, unknown> = {}) => ({
  children, direction: null, format: "", indent: 0, type: "screenplay_element", version: 1,
  element: type, lines: 1, notes: [], styles: { topMargin: 1 }, ...extra,
});
const page = (number: number, children: unknown[], extra: Record<string, unknown> = {}) => ({
  children, direction: null, format: "", indent: 0, type: "page", version: 1,
  number, lines: 0, splitTop: false, splitBottom: false, contdCharacter: "", ...extra,
});
const doc = (...pages: unknown[]) => ({ root: { children: pages, direction: null, format: "", indent: 0, type: "root", version: 1 } });

const cue = element("character", [text("JANE")]);
const speech = element("dialogue", [text("Now.")], { styles: { topMargin: 0 } });

/** A document that uses every node type and field of the model. */
const FULL = doc(
  page(1, [
    element("scene", [text("INT. HOUSE - NIGHT", 1)], { direction: "ltr", lines: 2 }),
    element("action", [text("She ", 0, "background-color: #BE7C4D;color: #FFF;"), text("runs", 10), br, text("out.", 16)], {
      notes: [{ id: "1700000000000", text: "tighten" }, { id: "1700000000001", text: "old", edit: true, delete: false }],
    }),
    element("custom", [text("\u05e9\u05dc\u05d5\u05dd")], {
      direction: "rtl",
      styles: { topMargin: 1, align: "center", marginLeft: 0.5, marginRight: 1.25 },
    }),
    element("dialogue", [text("I was")], { styles: { topMargin: 0, isSplit: true, split: "pre" } }),
  ], { lines: 54, splitBottom: true }),
  page(2, [
    element("dialogue", [text("saying.")], { styles: { topMargin: 0, isSplit: true, split: "post" } }),
    {
      type: "dual_dialogue", lines: 7,
      screenplayElements: [{ element: "character", html: "<span>JANE</span>" }, { element: "dialogue", html: "<span>Now.</span>" }],
      screenplayElementsJSON: [cue, speech],
    },
    { type: "page_break", lines: 2 },
  ], { lines: 12, splitTop: true, contdCharacter: "JANE" }),
);

describe("EditorStateJSON", () => {
  it("reads every node of the model and writes it back unchanged, without whitespace, but for a search mark", () => {
    const editor = newTestEditor();
    const written = writeEditorStateJSON(readEditorStateJSON(editor, JSON.stringify(FULL)));
    // The find-hit mark an older build stored in a run is never written again.
    expect(JSON.stringify(FULL)).toContain('"format":16,');
    expect(written).toBe(JSON.stringify(FULL).replace('"format":16,', '"format":0,'));
  });

  it("writes a new document's nodes with the framework's keys first", () => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, ["scene", "INT."])));
    const json = JSON.parse(writeEditorStateJSON(editor.getEditorState()));
    expect(Object.keys(json)).toEqual(["root"]);
    expect(json.root.children).toEqual([page(1, [element("scene", [text("INT.")])])]);
    expect(Object.keys(json.root.children[0])).toEqual(Object.keys(page(1, [])));
    expect(Object.keys(json.root.children[0].children[0])).toEqual(Object.keys(element("scene", [])));
  });

  it.each([
    ["a bare dialogue", { type: "screenplay_element", element: "dialogue", children: [] }, [1, [], { topMargin: 0 }]],
    ["a bare custom", { type: "screenplay_element", element: "custom" }, [1, [], { topMargin: 1, align: "left", marginLeft: 0, marginRight: 0 }]],
    ["fields of the wrong type", { type: "screenplay_element", element: "scene", lines: "3", notes: "x", styles: [1] }, [1, [], { topMargin: 1 }]],
    ["styles without topMargin", { type: "screenplay_element", element: "action", styles: { isSplit: false } }, [1, [], { isSplit: false, topMargin: 1 }]],
  ])("fills the defaults of %s", (_name, json, expected) => {
    const editor = newTestEditor();
    const state = readEditorStateJSON(editor, doc({ type: "page", children: [json] }) as never);
    expect(
      state.read(() => {
        const node = ($getRoot().getFirstChild() as PageNode).getFirstChild() as ScreenplayElementNode;
        return [node.getLines(), node.getNotes(), node.getStyles()];
      }),
    ).toEqual(expected);
  });

  it("fills the defaults of bare pages and blocks", () => {
    const editor = newTestEditor();
    const state = readEditorStateJSON(editor, doc({ type: "page", children: [{ type: "dual_dialogue" }, { type: "page_break" }] }) as never);
    const json = JSON.parse(writeEditorStateJSON(state));
    expect(json.root.children[0]).toEqual(
      page(1, [
        { type: "dual_dialogue", lines: 5, screenplayElements: [], screenplayElementsJSON: [] },
        { type: "page_break", lines: 2 },
      ]),
    );
    state.read(() => {
      const [dual, pageBreak] = ($getRoot().getFirstChild() as PageNode).getChildren();
      expect($isDualDialogueNode(dual) && dual.getElement()).toBe("dual_dialogue");
      expect($isPageBreakNode(pageBreak) && pageBreak.getMarginLines()).toBe(1);
    });
  });

  it("refuses an unknown node type", () => {
    const json = doc(page(1, [{ type: "paragraph_x", children: [] }]));
    expect(() => readEditorStateJSON(newTestEditor(), JSON.stringify(json))).toThrow();
  });

  it("reads elements of unknown types as action with their text, also inside a dual dialogue", () => {
    const json = doc(
      page(1, [
        element("montage", [text("A BLUR OF DAYS")]),
        { type: "dual_dialogue", screenplayElementsJSON: [cue, { ...element("singing", [text("La la")]), element: 7 }] },
      ]),
    );
    const state = readEditorStateJSON(newTestEditor(), JSON.stringify(json));
    const [first, block] = JSON.parse(writeEditorStateJSON(state)).root.children[0].children;
    expect([first.element, first.children[0].text]).toEqual(["action", "A BLUR OF DAYS"]);
    expect(block.screenplayElementsJSON.map((e: { element: string }) => e.element)).toEqual(["character", "action"]);
  });

  it("derives a dual dialogue's text from its elements", () => {
    const editor = newTestEditor();
    const block = {
      type: "dual_dialogue", lines: 7, screenplayElements: [],
      screenplayElementsJSON: [cue, element("dialogue", [text("One"), br, text("two")]), element("character", [text("BOB")])],
    };
    const state = readEditorStateJSON(editor, JSON.stringify(doc(page(1, [block]))));
    expect(state.read(() => $getRoot().getTextContent())).toBe("JANE One\ntwo BOB ");
  });
});
