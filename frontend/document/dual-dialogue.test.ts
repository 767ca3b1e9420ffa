import {
  $createNodeSelection,
  $createRangeSelection,
  $createTextNode,
  $getRoot,
  $getSelection,
  $isNodeSelection,
  $isRangeSelection,
  $setSelection,
  type LexicalEditor,
  type LexicalNode,
} from "lexical";
import { describe, expect, it } from "vitest";
import type { ScreenplayElementName } from "../records/element-name";
import { piecesHtml } from "./display-html";
import {
  elementJSONWithChildren,
  isDualDialogueRun,
  registerDualDialogueToggle,
  TOGGLE_DUAL_DIALOGUE,
} from "./dual-dialogue";
import { splitColumns } from "./dual-dialogue-view";
import { $createDualDialogueNode, $isDualDialogueNode, type DualDialogueNode } from "./dual-dialogue-node";
import { $createPageBreakNode } from "./page-break-node";
import type { PageNode } from "./page-node";
import type { ScreenplayElementNode } from "./screenplay-element-node";
import { $element, $outline, $page, $setPages, newTestEditor, read, update } from "./test-editor";

const C = "character";
const D = "dialogue";
const P = "parenthetical";
const A = "action";

function $children(): LexicalNode[] {
  return ($getRoot().getFirstChild() as PageNode).getChildren();
}

/** Selects the elements from index `from` to `to` of the first page with a range over their text. */
function $selectRange(from: number, to: number): void {
  const children = $children();
  const first = (children[from] as ScreenplayElementNode).getFirstDescendant()!;
  const last = (children[to] as ScreenplayElementNode).getLastDescendant()!;
  const selection = $createRangeSelection();
  selection.anchor.set(first.getKey(), 0, "text");
  selection.focus.set(last.getKey(), last.getTextContentSize(), "text");
  $setSelection(selection);
}

function toggle(editor: LexicalEditor, select: () => void): void {
  update(editor, select);
  update(editor, () => editor.dispatchCommand(TOGGLE_DUAL_DIALOGUE, undefined));
}

function editorWithToggle(): LexicalEditor {
  const editor = newTestEditor();
  registerDualDialogueToggle(editor);
  return editor;
}

describe("isDualDialogueRun", () => {
  it.each<[string, (ScreenplayElementName | "page_break" | "dual")[], boolean]>([
    ["cue, speech, cue, speech", [C, D, C, P, D], true],
    ["cue, cue, dialogue", [C, C, D], true],
    ["one dual dialogue block", ["dual"], true],
    ["nothing after the second cue", [C, D, C], false],
    ["an action inside", [C, D, A, C, D], false],
    ["a third cue", [C, D, C, D, C, D], false],
    ["no cue first", [D, C, D], false],
    ["a block after the run", [C, D, C, D, "page_break"], false],
    ["an empty list", [], false],
  ])("%s", (_name, types, expected) => {
    const editor = newTestEditor();
    update(editor, () => {
      const nodes = types.map((type) =>
        type === "dual" ? $createDualDialogueNode() : type === "page_break" ? $createPageBreakNode() : $element(type, "x"),
      );
      expect(isDualDialogueRun(nodes)).toBe(expected);
    });
  });
});

describe("TOGGLE_DUAL_DIALOGUE", () => {
  function $script(): void {
    const jane = $element(C, "JANE");
    jane.addNote({ id: "1700000000000", text: "louder" });
    const now = $element(D, "");
    now.append($createTextNode("Now").toggleFormat("bold"), $createTextNode(" or never.").setStyle("background-color: #BE7C4D;color: #FFF;"));
    $setPages($page(1, [A, "They stare."]));
    const page = $getRoot().getFirstChild() as PageNode;
    page.append(jane, now, $element(C, "BOB"), $element(P, "(quietly)"), $element(D, "Later."), $element(A, "Silence."));
  }

  it("packs a selected run into one block and unpacks it unchanged", () => {
    const editor = editorWithToggle();
    update(editor, $script);
    const original = read(editor, () => $children().slice(1, 6).map((n) => elementJSONWithChildren(n as ScreenplayElementNode)));

    toggle(editor, () => $selectRange(1, 5));
    const packed = read(editor, () => {
      const [before, block, after] = $children();
      const selection = $getSelection();
      return {
        outline: [before.getTextContent(), $isDualDialogueNode(block), after.getTextContent(), $children().length],
        display: (block as DualDialogueNode).getScreenplayElements(),
        json: (block as DualDialogueNode).getScreenplayElementsJSON(),
        lines: (block as DualDialogueNode).getLines(),
        caret: $isRangeSelection(selection) && selection.isCollapsed() ? [selection.anchor.getNode().getTextContent(), selection.anchor.offset] : null,
      };
    });
    expect(packed.outline).toEqual(["They stare.", true, "Silence.", 3]);
    expect(packed.json).toEqual(original);
    expect(packed.lines).toBe(1);
    expect(packed.caret).toEqual(["Silence.", 0]);
    expect(packed.display.map((entry) => entry.element)).toEqual([C, D, C, P, D]);
    expect(packed.display[1].html).toBe(
      '<strong class="editor-text-bold">Now</strong><span style="background-color: #BE7C4D;color: #FFF;"> or never.</span>',
    );
    expect(splitColumns(packed.display)).toEqual({ left: packed.display.slice(0, 2), right: packed.display.slice(2) });

    toggle(editor, () => {
      const selection = $createNodeSelection();
      selection.add($children()[1].getKey());
      $setSelection(selection);
    });
    expect(read(editor, $outline)).toEqual([
      ["action:They stare.", "character:JANE", "dialogue:Now or never.", "character:BOB", "parenthetical:(quietly)", "dialogue:Later.", "action:Silence."],
    ]);
    expect(read(editor, () => $children().slice(1, 6).map((n) => elementJSONWithChildren(n as ScreenplayElementNode)))).toEqual(original);
  });

  it("joins the two halves of a split speech and clears the split mark", () => {
    const editor = editorWithToggle();
    update(editor, () => {
      $setPages($page(1, [C, "JANE"], [D, "I was "], [D, "saying."], [C, "BOB"], [D, "What?"]));
      const [, pre, post] = $children() as ScreenplayElementNode[];
      pre.setStyle({ isSplit: true, split: "pre" });
      post.setStyle({ isSplit: true, split: "post" });
    });
    toggle(editor, () => $selectRange(0, 4));
    const json = read(editor, () => ($children()[0] as DualDialogueNode).getScreenplayElementsJSON());
    expect(json.map((e) => e.element)).toEqual([C, D, C, D]);
    expect(json[1].styles).toEqual({ topMargin: 0, isSplit: false });
    expect(json[1].children.map((c) => (c as { text: string }).text)).toEqual(["I was ", "saying."]);
  });

  it("selects the block itself when nothing follows it on the page", () => {
    const editor = editorWithToggle();
    update(editor, () => $setPages($page(1, [C, "JANE"], [C, "BOB"], [D, "Both!"])));
    toggle(editor, () => $selectRange(0, 2));
    expect(
      read(editor, () => {
        const selection = $getSelection();
        return $isNodeSelection(selection) && selection.getNodes().length === 1 && $isDualDialogueNode(selection.getNodes()[0]);
      }),
    ).toBe(true);
    expect(read(editor, () => ($children()[0] as DualDialogueNode).getScreenplayElements().length)).toBe(3);
  });

  it.each([
    ["cue, speech, cue with nothing after it", [[C, "JANE"], [D, "Hi."], [C, "BOB"]]],
    ["a run broken by an action", [[C, "JANE"], [D, "Hi."], [A, "Wind."], [C, "BOB"], [D, "Ho."]]],
  ] as [string, [ScreenplayElementName, string][]][])("leaves %s alone", (_name, elements) => {
    const editor = editorWithToggle();
    update(editor, () => $setPages($page(1, ...elements)));
    const before = read(editor, $outline);
    toggle(editor, () => $selectRange(0, elements.length - 1));
    expect(read(editor, $outline)).toEqual(before);
  });

  it("reports the command as not handled", () => {
    const editor = editorWithToggle();
    let later = false;
    editor.registerCommand(TOGGLE_DUAL_DIALOGUE, () => (later = true), 0);
    update(editor, () => $setPages($page(1, [C, "JANE"], [D, "Hi."], [C, "BOB"], [D, "Ho."])));
    toggle(editor, () => $selectRange(0, 3));
    expect(later).toBe(true);
  });
});

describe("display HTML of runs", () => {
  it.each([
    ["a plain run", [{ text: "Jane", format: 0, style: "" }], "<span>Jane</span>"],
    ["underline with strikethrough, bold", [{ text: "x", format: 13, style: "" }], '<strong class="editor-text-underlineStrikethrough editor-text-bold">x</strong>'],
    ["italic underlined", [{ text: "y", format: 10, style: "" }], '<em class="editor-text-italic editor-text-underline">y</em>'],
    ["a search hit with a highlight", [{ text: "z", format: 16, style: "color: #FFF;" }], '<code spellcheck="false" style="color: #FFF;"><span class="editor-text-code">z</span></code>'],
    ["subscript", [{ text: "2", format: 32, style: "" }], "<sub><span>2</span></sub>"],
    ["markup characters, a line break and a style the editor does not write", [{ text: 'a<b>&"', format: 0, style: 'x"y' }, null], '<span>a&lt;b&gt;&amp;"</span><br>'],
  ])("%s", (_name, pieces, html) => {
    expect(piecesHtml(pieces)).toBe(html);
  });
});
