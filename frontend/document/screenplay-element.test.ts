import { $createParagraphNode, $createTextNode, $getRoot, $getSelection, $isRangeSelection, type LexicalEditor, type TextNode } from "lexical";
import { describe, expect, it } from "vitest";
import type { ScreenplayElementName } from "../records/element-name";
import { $createDualDialogueNode } from "./dual-dialogue-node";
import { $createPageBreakNode } from "./page-break-node";
import { $isPageNode, type PageNode } from "./page-node";
import { $createScreenplayElementNode, $isScreenplayElementNode, replaceWithElement, type ScreenplayElementNode } from "./screenplay-element-node";
import { $element, $outline, $page, $setPages, newTestEditor, read, update } from "./test-editor";

function $elementAt(page: number, index: number): ScreenplayElementNode {
  const node = ($getRoot().getChildAtIndex(page) as PageNode).getChildAtIndex(index);
  if (!$isScreenplayElementNode(node)) throw new Error("no element there");
  return node;
}

/** Presses Tab (or Shift+Tab) once per update on one element and returns the types it went through. */
function tabs(editor: LexicalEditor, at: [number, number], presses: number, direction = 1): ScreenplayElementName[] {
  const seen: ScreenplayElementName[] = [];
  for (let n = 0; n < presses; n++) {
    update(editor, () => $elementAt(...at).toggleElement(direction));
    seen.push(read(editor, () => $elementAt(...at).getElement()));
  }
  return seen;
}

describe("Tab cycle", () => {
  it.each<[string, [ScreenplayElementName, string][], number, number, ScreenplayElementName[]]>([
    ["action after scene walks the follow list, then the global cycle", [["scene", "INT."], ["action", ""]], 1, 7,
      ["character", "transition", "shot", "scene", "action", "character", "dialogue"]],
    ["dialogue after parenthetical", [["parenthetical", "(beat)"], ["dialogue", ""]], 1, 2, ["parenthetical", "transition"]],
    ["first element of the document", [["scene", ""]], 0, 8,
      ["action", "character", "dialogue", "parenthetical", "transition", "shot", "scene", "action"]],
    ["custom goes to scene", [["custom", ""]], 0, 1, ["scene"]],
  ])("%s", (_name, elements, index, presses, expected) => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, ...elements)));
    expect(tabs(editor, [0, index], presses)).toEqual(expected);
  });

  it("steps back with Shift+Tab; scene and custom go to shot", () => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, ["scene", ""], ["custom", ""])));
    expect(tabs(editor, [0, 0], 3, -1)).toEqual(["shot", "transition", "parenthetical"]);
    expect(tabs(editor, [0, 1], 1, -1)).toEqual(["shot"]);
  });

  it("reads the previous element across a page boundary", () => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, ["character", "JANE"]), $page(2, ["dialogue", ""])));
    expect(tabs(editor, [1, 0], 2)).toEqual(["parenthetical", "transition"]);
  });

  it("uses the follow list again once another edit has changed the element", () => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, ["scene", "INT."], ["action", ""])));
    // action -> character -> transition -> shot -> scene -> action -> character, now in the global cycle
    tabs(editor, [0, 1], 6);
    update(editor, () => $elementAt(0, 1).setLines(2));
    expect(tabs(editor, [0, 1], 1)).toEqual(["transition"]);
  });
});

describe("Enter", () => {
  function enter(editor: LexicalEditor, select: () => void): void {
    update(editor, () => {
      select();
      const selection = $getSelection();
      if (!$isRangeSelection(selection)) throw new Error("no range selection");
      selection.insertParagraph();
    });
  }

  it("makes the following type after the element, with the runs after the caret", () => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, ["action", "She waits. He comes."])));
    enter(editor, () => ($elementAt(0, 0).getFirstChildOrThrow() as TextNode).select(10, 10));
    expect(read(editor, $outline)).toEqual([["action:She waits.", "character: He comes."]]);
    const caret = read(editor, () => {
      const selection = $getSelection();
      if (!$isRangeSelection(selection)) return null;
      const node = selection.anchor.getNode();
      return [($isScreenplayElementNode(node) ? node : node.getParent())?.is($elementAt(0, 1)), selection.anchor.offset];
    });
    expect(caret).toEqual([true, 0]);
    expect(read(editor, () => [$elementAt(0, 1).getLines(), $elementAt(0, 1).getStyles()])).toEqual([1, { topMargin: 1 }]);
  });

  it.each<[string, ScreenplayElementName, string, "start" | "end", string[]]>([
    ["end of a character makes an empty dialogue", "character", "JANE", "end", ["character:JANE", "dialogue:"]],
    ["start of a dialogue leaves an empty dialogue above", "dialogue", "Hello there.", "start", ["dialogue:", "dialogue:Hello there."]],
    ["an empty scene makes an action", "scene", "", "start", ["scene:", "action:"]],
    ["end of a transition makes a scene", "transition", "CUT TO:", "end", ["transition:CUT TO:", "scene:"]],
    ["end of a custom element makes an action", "custom", "Title", "end", ["custom:Title", "action:"]],
  ])("%s", (_name, type, text, where, expected) => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, [type, text])));
    enter(editor, () => (where === "start" ? $elementAt(0, 0).selectStart() : $elementAt(0, 0).selectEnd()));
    expect(read(editor, $outline)).toEqual([expected]);
  });
});

describe("setElement", () => {
  it("clears the split mark of a dialogue half that becomes another type", () => {
    const editor = newTestEditor();
    update(editor, () => {
      const half = $element("dialogue", "Go on");
      half.setStyle({ isSplit: true, split: "pre" });
      $setPages($page(1, ["character", "JANE"]));
      $elementAt(0, 0).insertAfter(half);
      half.setElement("action");
    });
    expect(read(editor, () => $elementAt(0, 1).getStyles())).toEqual({ topMargin: 1, isSplit: false });
  });

  it("keeps a custom element's layout and gives it defaults where it has none", () => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, ["action", "x"], ["dialogue", "y"])));
    update(editor, () => {
      $elementAt(0, 0).setStyle({ align: "center", marginLeft: 1 });
      $elementAt(0, 0).setElement("custom");
      $elementAt(0, 1).setElement("custom");
    });
    update(editor, () => $elementAt(0, 0).setElement("parenthetical"));
    expect(read(editor, () => [$elementAt(0, 0).getStyles(), $elementAt(0, 1).getStyles()])).toEqual([
      { topMargin: 0, align: "center", marginLeft: 1, marginRight: 0 },
      { topMargin: 1, align: "left", marginLeft: 0, marginRight: 0 },
    ]);
  });
});

describe("notes", () => {
  it("adds, updates and removes notes by id, numeric ids matching their digits", () => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, ["action", "x"])));
    update(editor, () => {
      const element = $elementAt(0, 0);
      element.addNote({ id: "1700000000000", text: "first" });
      element.addNote({ id: "1700000000001", text: "second" });
      element.addNote({ id: "1700000000000", text: "same id" });
      element.updateNote(1700000000001, "changed");
      element.removeNote(1700000000000);
      element.removeNote("42");
      element.updateNote("42", "nothing");
    });
    expect(read(editor, () => $elementAt(0, 0).getNotes())).toEqual([
      { id: "1700000000001", text: "changed" },
      { id: "1700000000000", text: "same id" },
    ]);
  });

  it("leaves earlier versions of the element untouched", () => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, ["action", "x"])));
    const before = editor.getEditorState();
    update(editor, () => {
      $elementAt(0, 0).addNote({ id: "1", text: "n" });
      $elementAt(0, 0).setStyle({ align: "right" });
    });
    expect(before.read(() => [$elementAt(0, 0).getNotes(), $elementAt(0, 0).getStyles()])).toEqual([[], { topMargin: 1 }]);
  });
});

describe("reading order", () => {
  it("walks from page to page and stops at a block or the document's ends", () => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, ["scene", "A"], ["action", "B"]), $page(2, ["action", "C"])));
    const order = read(editor, () => {
      const b = $elementAt(0, 1);
      const c = $elementAt(1, 0);
      return [b.getNextNode()?.getTextContent(), c.getPrevNode()?.getTextContent(), c.getNextNode(), $elementAt(0, 0).getPrevNode()];
    });
    expect(order).toEqual(["C", "B", null, null]);
  });

  it("steps into the next page only from a page's first or last child, never past a block", () => {
    const editor = newTestEditor();
    update(editor, () => {
      $setPages($page(1, ["action", "A"]), $page(2, ["action", "C"]), $page(3, ["action", "E"]));
      const [one, two, three] = $getRoot().getChildren() as PageNode[];
      // page 1: A, break | page 2: C, dual, D | page 3: E
      one.append($createPageBreakNode());
      two.append($createDualDialogueNode(), $element("action", "D"));
      three.getFirstChildOrThrow().insertBefore($createPageBreakNode());
    });
    const around = read(editor, () => {
      const [one, two, three] = $getRoot().getChildren() as PageNode[];
      const text = (node: ScreenplayElementNode | null) => node?.getTextContent() ?? null;
      const [a] = one.getChildren() as ScreenplayElementNode[];
      const [c, , d] = two.getChildren() as ScreenplayElementNode[];
      const e = three.getLastChild() as ScreenplayElementNode;
      return [text(a.getNextNode()), text(c.getPrevNode()), text(c.getNextNode()), text(d.getPrevNode()), text(d.getNextNode()), text(e.getPrevNode())];
    });
    expect(around).toEqual([null, null, null, null, null, null]);
  });
});

describe("replaceWithElement", () => {
  it("turns a paragraph into an element that keeps its runs in place", () => {
    const editor = newTestEditor();
    update(editor, () => {
      $setPages($page(1, ["scene", "A"], ["dialogue", "C"]));
      const paragraph = $createParagraphNode().append($createTextNode("one"), $createTextNode("two").toggleFormat("bold"));
      $elementAt(0, 0).insertAfter(paragraph);
      const element = replaceWithElement(paragraph, "action");
      expect(element.getChildren().map((c) => c.getTextContent())).toEqual(["one", "two"]);
    });
    expect(read(editor, $outline)).toEqual([["scene:A", "action:onetwo", "dialogue:C"]]);
    expect(read(editor, () => [$isPageNode($getRoot().getFirstChild()), $elementAt(0, 1).getLines(), $elementAt(0, 1).getStyles()])).toEqual([
      true, 1, { topMargin: 1 },
    ]);
  });

  it("creates a custom element with its layout defaults", () => {
    const editor = newTestEditor();
    update(editor, () => $setPages($page(1, ["action", ""])));
    update(editor, () => $elementAt(0, 0).insertAfter($createScreenplayElementNode("custom", 3, [], { topMargin: 0 })));
    expect(read(editor, () => [$elementAt(0, 1).getLines(), $elementAt(0, 1).getStyles()])).toEqual([
      3, { topMargin: 0, align: "left", marginLeft: 0, marginRight: 0 },
    ]);
  });
});
