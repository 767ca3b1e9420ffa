import { $createLineBreakNode, $createTextNode, $getRoot, type LexicalEditor } from "lexical";
import { describe, expect, it } from "vitest";
import { elementJSONWithChildren } from "../document/dual-dialogue";
import { $createDualDialogueNode } from "../document/dual-dialogue-node";
import { $createPageBreakNode } from "../document/page-break-node";
import { $createPageNode } from "../document/page-node";
import { $createScreenplayElementNode } from "../document/screenplay-element-node";
import { $element, $setPages } from "../document/test-editor";
import { newScriptSettings } from "../records/script-settings";
import { collectContentNodes, compactNodeJSON, exportNative, importNative } from "./native";
import { editorWithErrors, outline, setDocument } from "./test-kit";

/** A document with every kind of content: formats, a highlight, notes, custom styles, a split speech, blocks. */
function writeSample(editor: LexicalEditor): void {
  editor.update(
    () => {
      const action = $createScreenplayElementNode("action", 3, [{ id: "1700000000000", text: "check this" }]).append(
        $createTextNode("Bold").setFormat(1),
        $createTextNode(" plain "),
        $createTextNode("lit").setStyle("background-color: #BE7C4D;color: #FFF;"),
        $createLineBreakNode(),
        $createTextNode("under").setFormat(8),
      );
      const custom = $createScreenplayElementNode("custom", 1, [], { topMargin: 0, align: "right", marginLeft: 1.25, marginRight: 0.5 }).append(
        $createTextNode("THE END"),
      );
      const pre = $element("dialogue", "First half. ");
      pre.setStyle({ isSplit: true, split: "pre" });
      const post = $element("dialogue", "Second half.");
      post.setStyle({ isSplit: true, split: "post" });
      const speeches = [$element("character", "Ann"), $element("dialogue", "Hi."), $element("character", "Bo"), $element("dialogue", "Yo.")];
      const block = $createDualDialogueNode(7, [], speeches.map(elementJSONWithChildren));
      $setPages(
        $createPageNode(1, 50, false, true).append($element("scene", "INT. HALL"), action, $element("character", "Ann"), pre),
        $createPageNode(2, 10, true, false, "ANN").append(post, $createPageBreakNode(), block, custom),
      );
    },
    { discrete: true },
  );
}

type Json = Record<string, unknown>;

/** A run as the file must keep it; a missing style reads as none. */
function runView(run: Json): unknown[] {
  return run.type === "linebreak" ? ["linebreak"] : [run.text, run.format, run.style ?? ""];
}

/** Elements and blocks in order, with what the native file must keep of them. */
function contentOf(editor: LexicalEditor): unknown[] {
  const json = editor.getEditorState().toJSON() as unknown as { root: { children: { children: Json[] }[] } };
  return json.root.children.flatMap((page) =>
    page.children.map((node) => {
      if (node.type === "dual_dialogue") {
        return ["dual_dialogue", (node.screenplayElementsJSON as Json[]).map((entry) => [entry.element, (entry.children as Json[]).map(runView)])];
      }
      if (node.type !== "screenplay_element") return [node.type];
      const styles = node.element === "custom" ? node.styles : null;
      return [node.element, (node.children as Json[]).map(runView), node.notes, styles];
    }),
  );
}

describe("native file", () => {
  it("exports and imports into an empty document the same elements, texts, formats, notes and custom styles", () => {
    const source = editorWithErrors().editor;
    writeSample(source);
    const text = exportNative(source, newScriptSettings());

    const { editor, errors } = editorWithErrors();
    const key = setDocument(editor, [["action", ""]]);
    editor.update(() => importNative(text, key), { discrete: true });
    expect(errors).toEqual([]);

    const expected = contentOf(source);
    expect(contentOf(editor)).toEqual(expected);
    expect(expected.map((entry) => (entry as unknown[])[0])).toEqual([
      "scene", "action", "character", "dialogue", "dialogue", "page_break", "dual_dialogue", "custom",
    ]);
    // Imported elements count one line each until the page flow recounts them; blocks keep their stored count.
    const lines = editor.getEditorState().read(() =>
      ($getRoot().getFirstChild() as never as { getChildren(): { getLines(): number }[] }).getChildren().map((node) => node.getLines()),
    );
    expect(lines).toEqual([1, 1, 1, 1, 1, 2, 5, 1]);
  });

  it("imports a file with hostile styles as its plain content, styles reduced to the editor's own", () => {
    const close = "background:url(ipc://localhost/plugin:window%7Cclose)";
    const file = {
      settings: {},
      content: [
        { children: [{ format: 0, style: `color: #FFF;${close}`, text: "Lit", type: "text" }], type: "screenplay_element", element: "action" },
        { children: [{ format: 0, text: "END", type: "text" }], type: "screenplay_element", element: "custom", styles: { align: "center;background:url(http://x)", marginLeft: 1 } },
        {
          type: "dual_dialogue",
          screenplayElements: [],
          screenplayElementsJSON: [{ children: [{ format: 0, style: close, text: "ANN", type: "text" }], type: "screenplay_element", element: "character" }],
        },
      ],
    };
    const { editor, errors } = editorWithErrors();
    const key = setDocument(editor, [["action", ""]]);
    editor.update(() => importNative(JSON.stringify(file), key), { discrete: true });
    expect(errors).toEqual([]);
    expect(contentOf(editor)).toEqual([
      ["action", [["Lit", 0, "color: #FFF;"]], [], null],
      ["custom", [["END", 0, ""]], [], { marginLeft: 1, topMargin: 1, align: "left", marginRight: 0 }],
      ["dual_dialogue", [["character", [["ANN", 0, ""]]]]],
    ]);
  });

  it("writes the settings records and the compact content without whitespace", () => {
    const { editor } = editorWithErrors();
    writeSample(editor);
    const settings = newScriptSettings();
    const text = exportNative(editor, settings);
    expect(text).not.toMatch(/[\n]|": |, "/);
    const file = JSON.parse(text);
    expect(Object.keys(file)).toEqual(["settings", "content"]);
    expect(file.settings).toEqual({ titlePage: settings.titlePage, pages: settings.pages, elements: settings.elements });
    expect(Object.keys(file.settings)).toEqual(["titlePage", "pages", "elements"]);
    const [scene, action, , pre, post, pageBreak, block, custom] = file.content;
    expect(JSON.stringify(scene)).toBe('{"children":[{"format":0,"text":"INT. HALL","type":"text"}],"type":"screenplay_element","element":"scene"}');
    expect(action.notes).toEqual([{ id: "1700000000000", text: "check this" }]);
    expect(action.children).toEqual([
      { format: 1, text: "Bold", type: "text" },
      { format: 0, text: " plain ", type: "text" },
      { format: 0, style: "background-color: #BE7C4D;color: #FFF;", text: "lit", type: "text" },
      { type: "linebreak" },
      { format: 8, text: "under", type: "text" },
    ]);
    expect([pre, post].map((speech) => Object.keys(speech))).toEqual([
      ["children", "type", "element"],
      ["children", "type", "element"],
    ]);
    expect(pageBreak).toEqual({ type: "page_break" });
    expect(Object.keys(block)).toEqual(["type", "screenplayElements", "screenplayElementsJSON"]);
    expect(block.screenplayElementsJSON[0]).toEqual({ children: [{ format: 0, text: "Ann", type: "text" }], type: "screenplay_element", element: "character" });
    expect(custom.styles).toEqual({ topMargin: 0, align: "right", marginLeft: 1.25, marginRight: 0.5 });
  });

  it("compacts at every depth and leaves other values alone", () => {
    expect(
      compactNodeJSON([
        { version: 1, lines: 3, direction: "ltr", indent: 0, format: "", style: "", notes: [], element: "action", styles: { topMargin: 1 }, keep: [{ mode: "normal", detail: 0, format: 0 }] },
        { element: "custom", styles: { align: "left" }, notes: [{ id: "1", text: "" }], format: "center" },
        "text",
        7,
      ]),
    ).toEqual([{ element: "action", keep: [{ format: 0 }] }, { element: "custom", styles: { align: "left" }, notes: [{ id: "1", text: "" }], format: "center" }, "text", 7]);
  });

  it("collects content nodes in document order without entering a block's own elements", () => {
    const inner = { type: "screenplay_element", element: "character" };
    const found = collectContentNodes({
      root: { children: [{ type: "page", children: [{ type: "page_break" }, { type: "dual_dialogue", screenplayElementsJSON: [inner] }] }, { type: "page", children: [{ type: "screenplay_element", children: [] }] }] },
    });
    expect(found.map((node) => node.type)).toEqual(["page_break", "dual_dialogue", "screenplay_element"]);
  });
});

describe("importNative: bad files", () => {
  function importInto(text: string): { result: string[]; errors: Error[] } {
    const { editor, errors } = editorWithErrors();
    const key = setDocument(editor, [["scene", "INT. KEPT"], ["action", ""]]);
    editor.update(() => importNative(text, key), { discrete: true });
    return { result: outline(editor), errors };
  }

  it.each([
    ["text that is not JSON", "Title: not json"],
    ["a file without content", '{"settings":{}}'],
    ["content that is not a list", '{"content":{"type":"page_break"}}'],
    ["an empty file", ""],
  ])("refuses %s in one discarded update", (_name, text) => {
    const { result, errors } = importInto(text);
    expect(errors).toHaveLength(1);
    expect(result).toEqual(["scene:INT. KEPT", "action:"]);
  });

  it("leaves out entries of unknown types with their children, and children a node cannot hold", () => {
    const content = [
      { type: "paragraph", children: [{ type: "screenplay_element", element: "action", children: [{ format: 0, text: "lost", type: "text" }] }] },
      { type: "screenplay_element", element: "action", children: [{ format: 1, text: "kept", type: "text" }, { type: "page_break" }, { type: "widget" }] },
      { notype: true },
      { type: "page_break" },
      { type: "page" },
    ];
    const { result, errors } = importInto(JSON.stringify({ content }));
    expect(errors).toEqual([]);
    expect(result).toEqual(["scene:INT. KEPT", "action:[1:kept]", "page_break"]);
  });

  it("reads an element of an unknown type as action with its text", () => {
    const content = [{ type: "screenplay_element", element: "montage", children: [{ format: 0, text: "A BLUR OF DAYS", type: "text" }] }];
    expect(importInto(JSON.stringify({ content }))).toEqual({ result: ["scene:INT. KEPT", "action:A BLUR OF DAYS"], errors: [] });
  });

  it("lifts the children of page entries, at any depth, into place", () => {
    const action = (text: string) => ({ type: "screenplay_element", element: "action", children: [{ format: 0, text, type: "text" }] });
    const content = [
      { type: "page", children: [action("one"), { type: "page", children: [action("two")] }, { type: "page_break" }] },
      action("three"),
    ];
    const { result, errors } = importInto(JSON.stringify({ content }));
    expect(errors).toEqual([]);
    expect(result).toEqual(["scene:INT. KEPT", "action:one", "action:two", "page_break", "action:three"]);
  });

  it("lifts a page entry holding more children than an argument list can", () => {
    const content = [{ type: "page", children: Array.from({ length: 200_000 }, () => ({ type: "page_break" })) }];
    const { result, errors } = importInto(JSON.stringify({ content }));
    expect(errors).toEqual([]);
    expect(result).toHaveLength(200_001);
  });

  it("keeps the insertion node when the content is empty", () => {
    expect(importInto('{"content":[]}').result).toEqual(["scene:INT. KEPT", "action:"]);
  });
});
