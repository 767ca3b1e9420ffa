// @vitest-environment jsdom
import { $createRangeSelection, $getRoot, $getSelection, $isNodeSelection, $isRangeSelection, $isTextNode, $setSelection, type ElementNode, type LexicalEditor, type RangeSelection, type TextNode } from "lexical";
import { act, cleanup } from "@testing-library/react";
import { $dfs } from "@lexical/utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { edit, mountEditor } from "../../editor/test-kit";
import { $isScreenplayElementNode, buildDualDialogue, type ScreenplayElementNode } from "../../document";
import { $element, $page, $setPages, newTestEditor, read, update } from "../../document/test-editor";
import { findCharacterOccurrence, highlightCharacterLines } from "./character-lines";
import { characterRows, characterRowText } from "./character-rows";
import { clampMargin } from "./custom-element";
import { sceneItemText } from "./scene-list";

describe("list texts", () => {
  const heading36 = "INT. A VERY LONG CORRIDOR - NIGHT 12";
  const heading37 = "INT. A VERY LONG CORRIDOR  - NIGHT 1";
  it.each([
    ["a short heading whole", 1, "INT. HALL", "1. INT. HALL"],
    ["36 characters whole", 2, heading36, `2. ${heading36}`],
    ["37 characters: 35, trimmed, then ...", 3, `${heading37}X`, "3. INT. A VERY LONG CORRIDOR  - NIGHT..."],
    ["a cut that ends in blanks loses them", 4, `${"A".repeat(33)}  XXXX`, `4. ${"A".repeat(33)}...`],
  ])("scene item: %s", (_case, position, heading, text) => {
    expect(heading36).toHaveLength(36);
    expect(sceneItemText(position, heading)).toBe(text);
  });

  it.each([
    ["27 characters whole, upper case", "a".repeat(27), "A".repeat(27)],
    ["28 characters: 24 and ...", "b".repeat(28), `${"B".repeat(24)}...`],
  ])("character row: %s", (_case, name, text) => {
    expect(characterRowText({ name, bio: "", id: "x" })).toBe(text);
  });

  it("sorts the characters by name, with one add row first unless locked", () => {
    const list = [
      { name: "zoe", bio: "", id: "1" },
      { name: "Émile", bio: "", id: "2" },
      { name: "adam", bio: "", id: "3" },
    ];
    const unlocked = characterRows(list, false);
    expect(unlocked.map(characterRowText)).toEqual(["ADD NEW", "ADAM", "ÉMILE", "ZOE"]);
    expect(unlocked[0]).toEqual({ name: "", bio: "", keys: [], id: "new" });
    expect(characterRows(list, true).map((row) => row.id)).toEqual(["3", "2", "1"]);
  });
});

describe("clampMargin", () => {
  const letter = { size: "letter", marginLeft: 1.5, marginRight: 1 };
  it.each([
    ["above the limit gives the limit", "7", 0, 5],
    ["rounds to hundredths", "2.346", 0, 2.35],
    ["below 0 gives 0", "-1", 0, 0],
    ["an empty field reads 0", "", 0, 0],
    ["the other margin lowers the limit, unrounded", "4.6", 0.5, 4.5],
    ["the limit itself is kept", "4.5", 0.5, 4.5],
    ["a4 is narrower", "9", 0, 8.3 - 1.5 - 1 - 1],
  ])("%s", (_case, typed, other, value) => {
    const pages = _case.startsWith("a4") ? { ...letter, size: "a4" } : letter;
    expect(clampMargin(typed, pages, other)).toBeCloseTo(value, 10);
  });
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function $cue(page: number, child: number): ScreenplayElementNode {
  return ($getRoot().getChildAtIndex(page) as ElementNode).getChildAtIndex(child) as ScreenplayElementNode;
}

/** Where the caret is (the element's text and offset), or "block" for a selected dual dialogue. */
function place(editor: LexicalEditor): string {
  return read(editor, () => {
    const selection = $getSelection();
    if ($isNodeSelection(selection)) return selection.getNodes().map((node) => node.getType()).join(",");
    if (!$isRangeSelection(selection)) return "none";
    const node = selection.focus.getNode();
    const element = $isTextNode(node) ? node.getParent()! : node;
    return `${element.getTextContent()}@${selection.focus.offset}`;
  });
}

describe("findCharacterOccurrence", () => {
  let editor: LexicalEditor;
  beforeEach(async () => {
    ({ editor } = await mountEditor());
    edit(editor, () => {
      const dual = buildDualDialogue([$element("character", "ANNA"), $element("dialogue", "Hi."), $element("character", "BEN"), $element("dialogue", "Jane")]);
      $setPages(
        $page(1, ["character", "JANE"], ["dialogue", "One."], ["character", "Bob (V.O.)"], ["dialogue", "Two."], ["action", "Later."], ["character", "jane (cont'd)"], ["dialogue", "Three."]),
      );
      ($getRoot().getFirstChild() as ElementNode).append(dual, $element("action", "End."));
    });
  });
  afterEach(cleanup);

  const caretIn = (text: string) =>
    edit(editor, () => {
      const element = $dfs().find(({ node }) => $isScreenplayElementNode(node) && node.getTextContent() === text)!.node as ScreenplayElementNode;
      (element.getFirstChild() as TextNode).select(1, 1);
    });
  const find = (name: string, direction: "next" | "prev") => act(() => findCharacterOccurrence(editor, name, direction));

  it("steps between two cues of the name, and into a dual dialogue that names it, forwards and back", async () => {
    caretIn("JANE");
    const steps: string[] = [];
    for (const direction of ["next", "next", "next", "prev", "prev"] as const) {
      await find("Jane", direction);
      steps.push(place(editor));
    }
    expect(steps).toEqual(["jane (cont'd)@0", "dual_dialogue", "JANE@0", "dual_dialogue", "jane (cont'd)@0"]);
  });

  it("with no selection finds the first cue forwards and the last backwards", async () => {
    edit(editor, () => $setSelection(null));
    await find("bob", "next");
    expect(place(editor)).toBe("Bob (V.O.)@0");
    edit(editor, () => $setSelection(null));
    await find("JANE", "prev");
    expect(place(editor)).toBe("dual_dialogue");
  });

  it("does nothing from the only cue of a name, or for a name no cue carries", async () => {
    caretIn("Bob (V.O.)");
    for (const [name, direction] of [["BOB", "next"], ["BOB", "prev"], ["NOBODY", "next"]] as const) {
      await find(name, direction);
      expect(place(editor)).toBe("Bob (V.O.)@1");
    }
  });
});

describe("highlightCharacterLines", () => {
  it("colours each speech of the name, also where it goes on past the page end, and clears only those", async () => {
    const editor = newTestEditor();
    update(editor, () => {
      $setPages(
        $page(1, ["character", "JANE"], ["parenthetical", "(soft)"], ["dialogue", "First half"]),
        $page(2, ["dialogue", "second half."], ["action", "She goes."], ["character", "BOB"], ["dialogue", "Bye."], ["character", "Jane (O.S.)"], ["dialogue", "Wait!"]),
      );
      ($cue(1, 1).getFirstChild() as TextNode).setStyle("color: red");
      const selection = $createRangeSelection();
      selection.anchor.set($cue(1, 1).getFirstChild()!.getKey(), 2, "text");
      selection.focus.set($cue(1, 1).getFirstChild()!.getKey(), 2, "text");
      $setSelection(selection);
    });
    const styles = () =>
      read(editor, () =>
        $getRoot()
          .getChildren()
          .flatMap((page) => (page as ScreenplayElementNode).getChildren())
          .filter($isScreenplayElementNode)
          .map((element) => (element.getFirstChild() as TextNode).getStyle()),
      );

    highlightCharacterLines(editor, "blue", "jane");
    await settle();
    const on = "background-color: #2D7DD2;color: #FFF;";
    expect(styles()).toEqual([on, on, on, on, "color: red", "", "", on, on]);
    expect(read(editor, () => ($getSelection() as RangeSelection).focus.offset)).toBe(2);

    highlightCharacterLines(editor, null, "JANE");
    await settle();
    const off = "background-color: ;color: ;";
    expect(styles()).toEqual([off, off, off, off, "color: red", "", "", off, off]);
  });
});
