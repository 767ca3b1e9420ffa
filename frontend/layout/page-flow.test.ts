import {
  $createLineBreakNode,
  $createParagraphNode,
  $createTabNode,
  $createTextNode,
  $getRoot,
  $isTextNode,
  type LexicalEditor,
  type LexicalNode,
} from "lexical";
import { describe, expect, test } from "vitest";
import {
  $createDualDialogueNode,
  $createPageBreakNode,
  $createPageNode,
  $createScreenplayElementNode,
  $isPageNode,
  $isScreenplayElementNode,
  entryTexts,
  shownEntry,
  type DualDialogueNode,
  type NoteRecord,
  type ScreenplayElementNode,
  type SerializedScreenplayElement,
} from "../document";
import { mergeDialogue, splitDialogue } from "./dialogue-split";
import { pageLineTotal } from "./page-flow";
import { featureScriptJSON } from "../tests/fixtures/feature-script";
import { dualRows } from "./dual-split";
import {
  $buildNode,
  $page,
  $speakerAtTop,
  el,
  flowEditor,
  flowSettings,
  setDocument,
  shape,
  snapshot,
  update,
  type ElementDraft,
} from "./flow-test-kit";

/** An action element of n printed lines, its blank line above included. */
const action = (n: number, letter = "a") => el("action", letter.repeat(60 * (n - 1)));

/**
 * Speech text at 35 characters a line; each entry is one line, true when the
 * line ends with a sentence end.
 */
function speechText(lines: boolean[]): string {
  return lines.map((stop, k) => (stop ? "x".repeat(33) + ". " : "x".repeat(34) + " ").slice(0, k === lines.length - 1 ? -1 : undefined)).join("");
}

const plainSpeech = (lines: number) => speechText(Array(lines).fill(false));

/** A speech element as a dual dialogue keeps it. */
function entry(element: "character" | "dialogue", text: string): SerializedScreenplayElement {
  return {
    type: "screenplay_element",
    version: 1,
    direction: null,
    format: "",
    indent: 0,
    element,
    lines: 1,
    notes: [],
    styles: { topMargin: element === "character" ? 1 : 0 },
    children: [{ type: "text", version: 1, text, format: 0, detail: 0, mode: "normal", style: "" }],
  };
}

function $firstDialogue(): ScreenplayElementNode {
  for (const page of $getRoot().getChildren()) {
    if (!$isPageNode(page)) continue;
    for (const node of page.getChildren()) if ($isScreenplayElementNode(node) && node.getElement() === "dialogue") return node;
  }
  throw new Error("no dialogue");
}

describe("page totals and moves", () => {
  test("a line typed onto a full page moves the last element to a new page 2", () => {
    const { editor, errors } = flowEditor();
    setDocument(editor, [[action(24), action(28), action(3, "b")]]);
    expect(snapshot(editor).map((p) => p.lines)).toEqual([54]);

    update(editor, () => {
      const run = $getRoot().getLastDescendant();
      if ($isTextNode(run)) run.setTextContent(run.getTextContent() + "b".repeat(60));
    });
    const pages = snapshot(editor);
    expect(errors).toEqual([]);
    expect(pages.map((p) => [p.number, p.lines])).toEqual([[1, 51], [2, 3]]);
    expect(pages[1].nodes).toMatchObject([{ type: "action", lines: 4 }]);
  });

  test("the only page keeps an empty action; other empty pages go and the rest renumber", () => {
    const { editor } = flowEditor();
    setDocument(editor, [[action(50)], [action(50, "b")], [action(50, "c")]]);
    update(editor, () => {
      const page2 = $getRoot().getChildAtIndex(1);
      if ($isPageNode(page2)) page2.getFirstChildOrThrow().remove();
    });
    expect(snapshot(editor).map((p) => [p.number, p.nodes[0].text[0]])).toEqual([[1, "a"], [2, "c"]]);

    setDocument(editor, [[action(5)]]);
    update(editor, () => $getRoot().getFirstDescendant()?.getParentOrThrow().remove());
    expect(snapshot(editor)).toMatchObject([{ number: 1, nodes: [{ type: "action", text: "", lines: 2 }] }]);
  });

  test("a cue never ends a page that has a successor, but may end the last page", () => {
    const { editor } = flowEditor();
    setDocument(editor, [[action(50), el("character", "JANE")], [action(5, "b")]]);
    expect(shape(snapshot(editor))).toEqual([["action"], ["character", "action"]]);
    expect(snapshot(editor)[0].lines).toBe(49);

    setDocument(editor, [[action(10), el("character", "JANE")]]);
    expect(shape(snapshot(editor))).toEqual([["action", "character"]]);
  });

  test("a scene heading moves down with its scene, with the cue under it; the last page may end with one", () => {
    const { editor, errors } = flowEditor();
    setDocument(editor, [[action(50), el("scene", "INT. HALL - NIGHT")], [action(5, "b")]]);
    expect(shape(snapshot(editor))).toEqual([["action"], ["scene", "action"]]);

    // Heading, cue and a speech that fits nowhere on page 1 all go together.
    setDocument(editor, [[action(48), el("scene", "INT. HALL - NIGHT"), el("character", "JANE"), el("dialogue", plainSpeech(6))]]);
    const pages = snapshot(editor);
    expect(errors).toEqual([]);
    expect(shape(pages)).toEqual([["action"], ["scene", "character", "dialogue"]]);
    expect(pages.map((p) => [p.number, p.lines])).toEqual([[1, 47], [2, 9]]);

    // Deleting lines above lets no heading come up alone.
    update(editor, () => {
      const first = $getRoot().getFirstDescendant();
      if ($isTextNode(first)) first.setTextContent("a".repeat(60 * 46));
    });
    expect(shape(snapshot(editor))).toEqual([["action"], ["scene", "character", "dialogue"]]);

    setDocument(editor, [[action(10), el("scene", "INT. HALL - NIGHT")]]);
    expect(shape(snapshot(editor))).toEqual([["action", "scene"]]);
  });

  test("a transition keeps with the element it ends; on a page holding only that element it opens the next page", () => {
    const { editor, errors } = flowEditor();
    // 49 + 4 lines on page 1: the transition's 2 lines do not fit after them.
    setDocument(editor, [[action(50), action(4, "b"), el("transition", "CUT TO:"), el("scene", "INT. NEXT"), action(2, "c")]]);
    expect(errors).toEqual([]);
    expect(shape(snapshot(editor))).toEqual([["action"], ["action", "transition", "scene", "action"]]);

    // Room above again: both come back up, and stay together.
    update(editor, () => {
      const first = $getRoot().getFirstDescendant();
      if ($isTextNode(first)) first.setTextContent("a".repeat(60 * 40));
    });
    expect(shape(snapshot(editor))).toEqual([["action", "action", "transition", "scene", "action"]]);

    // A page holding only the element before it has nothing to spare.
    setDocument(editor, [[action(54), el("transition", "CUT TO:"), el("scene", "INT. NEXT"), action(2, "c")]]);
    expect(shape(snapshot(editor))).toEqual([["action"], ["transition", "scene", "action"]]);

    // The cue and speech before it go along with the speech.
    setDocument(editor, [[action(48), el("character", "JANE"), el("dialogue", plainSpeech(4)), el("transition", "CUT TO:")]]);
    expect(shape(snapshot(editor))).toEqual([["action"], ["character", "dialogue", "transition"]]);
    expect(errors).toEqual([]);
  });

  test("a page break fills its page; nothing follows it there or is pulled up to it", () => {
    const { editor } = flowEditor();
    setDocument(editor, [[action(10), { type: "page_break" }, action(5, "b"), action(5, "c")]]);
    const pages = snapshot(editor);
    expect(shape(pages)).toEqual([["action", "page_break"], ["action", "action"]]);
    expect(pages.map((p) => p.lines)).toEqual([54, 9]);
  });

  test("dual dialogues carry no continuation marks and lose their blank line at the top", () => {
    const { editor } = flowEditor();
    const jane = [el("character", "JANE"), el("dialogue", "Hello there.")];
    // Page 1 ends with a speech, page 2 opens with a dual dialogue and ends
    // with one before page 3's speech.
    setDocument(editor, [
      [action(50), ...jane],
      [{ type: "dual_dialogue", lines: 20 }, action(31, "b"), { type: "dual_dialogue", lines: 4 }],
      [el("dialogue", "Still here."), action(40, "c")],
    ]);
    const pages = snapshot(editor);
    expect(shape(pages)).toEqual([
      ["action", "character", "dialogue"],
      ["dual_dialogue", "action", "dual_dialogue"],
      ["dialogue", "action"],
    ]);
    expect(pages[0]).toMatchObject({ splitBottom: false });
    expect(pages[1]).toMatchObject({ splitTop: false, splitBottom: false, lines: 19 + 31 + 4 });
    expect(pages[2]).toMatchObject({ splitTop: false });
  });

  test("a parenthetical opening a page continues it, naming the cue before the previous page's end", () => {
    const { editor } = flowEditor();
    setDocument(editor, [
      [el("character", "JANE"), el("dialogue", "Hi."), el("character", "TOM"), action(50)],
      [el("parenthetical", "(quietly)"), el("dialogue", "Go.")],
    ]);
    const pages = snapshot(editor);
    expect(pages[1]).toMatchObject({ splitTop: true, contd: "TOM", lines: 1 + 1 + 1 });
  });
});

describe("speeches over a page bottom", () => {
  // Page 1: 47 lines of action, a cue (49), then an 8-line speech with
  // sentence ends on its lines 2 and 4.
  const notes: NoteRecord[] = [{ id: "1", text: "first" }, { id: "2", text: "second" }];
  const eightLines = speechText([false, true, false, true, false, false, false, false]);
  const page1 = (): ElementDraft[] => [action(24), action(24, "b"), el("character", "JANE"), el("dialogue", eightLines, { notes })];

  test("a split leaves (MORE) under the first half and (CONT'D) over the second", () => {
    const { editor, errors } = flowEditor();
    setDocument(editor, [page1()]);
    const [first, second] = snapshot(editor);
    expect(errors).toEqual([]);
    expect(first).toMatchObject({ lines: 54, splitBottom: true, splitTop: false });
    expect(first.nodes[3]).toMatchObject({ type: "dialogue", split: "pre", lines: 4, notes: ["first", "second"] });
    expect(first.nodes[3].text).toBe(eightLines.slice(0, 4 * 35));
    expect(second).toMatchObject({ number: 2, splitTop: true, contd: "JANE", splitBottom: false, lines: 1 + 4 });
    expect(second.nodes).toEqual([{ type: "dialogue", split: "post", lines: 4, text: eightLines.slice(first.nodes[3].text.length) }]);
  });

  test("a speech split at a line break goes on with its next line, and joins with the break back in place", () => {
    const { editor, errors } = flowEditor();
    const lines = Array.from({ length: 8 }, (_, k) => `Line ${k + 1} of the song`);
    setDocument(editor, [[action(24), action(24, "b"), el("character", "JANE"), el("dialogue", lines.join("\n"))]]);
    const [first, second] = snapshot(editor);
    expect(errors).toEqual([]);
    // Five lines of room: three lines and "(MORE)" stay, the break after line 3 goes.
    expect(first).toMatchObject({ lines: 53, splitBottom: true });
    expect(first.nodes[3]).toMatchObject({ type: "dialogue", split: "pre", lines: 3, text: lines.slice(0, 3).join("\n") });
    expect(second).toMatchObject({ splitTop: true, contd: "JANE", lines: 1 + 5 });
    expect(second.nodes).toEqual([{ type: "dialogue", split: "post", lines: 5, text: lines.slice(3).join("\n") }]);
    const opening = editor.getEditorState().read(() => {
      const rest = $page(1).getFirstChild() as ScreenplayElementNode;
      return [rest.getFirstChild()?.getType(), rest.getStyles().breakBefore];
    });
    expect(opening).toEqual(["text", true]);

    // Room above again: one speech with every line break it had.
    update(editor, () => $page(0).getFirstChildOrThrow().remove());
    const [whole] = snapshot(editor);
    expect(whole.nodes.map((node) => node.text)).toEqual(["b".repeat(60 * 23), "JANE", lines.join("\n")]);
    expect(errors).toEqual([]);
  });

  test("the halves join again when room appears, and split later when only part fits", () => {
    const { editor, errors } = flowEditor();
    setDocument(editor, [page1()]);
    // Three lines fewer above: the joined speech splits after its line 4
    // still, since line 5 to 7 hold no sentence end.
    update(editor, () => {
      const run = $getRoot().getFirstDescendant();
      if ($isTextNode(run)) run.setTextContent("a".repeat(60 * 20));
    });
    expect(snapshot(editor)[1].nodes[0]).toMatchObject({ split: "post", lines: 4 });

    // Room for all of it: one speech, no marks, one page.
    update(editor, () => {
      const run = $getRoot().getFirstDescendant();
      if ($isTextNode(run)) run.setTextContent("a".repeat(60 * 10));
    });
    const pages = snapshot(editor);
    expect(errors).toEqual([]);
    expect(pages).toHaveLength(1);
    expect(pages[0]).toMatchObject({ splitBottom: false, splitTop: false });
    expect(pages[0].nodes[3]).toEqual({ type: "dialogue", text: eightLines, lines: 8, notes: ["first", "second"] });
  });

  test("a joined speech with a later sentence end in the free lines splits there", () => {
    const { editor } = flowEditor();
    const text = speechText([false, true, false, true, false, true, false, false]);
    setDocument(editor, [[action(24), action(24, "b"), el("character", "JANE"), el("dialogue", text)]]);
    expect(snapshot(editor)[0].nodes[3].lines).toBe(4);
    update(editor, () => {
      const run = $getRoot().getFirstDescendant();
      if ($isTextNode(run)) run.setTextContent("a".repeat(60 * 21));
    });
    const [first, second] = snapshot(editor);
    expect(first.nodes[3]).toMatchObject({ split: "pre", lines: 6, text: text.slice(0, 6 * 35) });
    expect(second).toMatchObject({ splitTop: true, lines: 1 + 2 });
  });

  test("a speech without a split point moves whole with its cue and stays", () => {
    const { editor, errors } = flowEditor();
    setDocument(editor, [[action(24), action(24, "b"), el("character", "JANE"), el("dialogue", plainSpeech(8))]]);
    const pages = snapshot(editor);
    expect(errors).toEqual([]);
    expect(shape(pages)).toEqual([["action", "action"], ["character", "dialogue"]]);
    expect(pages.map((p) => p.lines)).toEqual([47, 9]);
  });

  test("a page that is continued and ends inside a speech counts both lines", () => {
    const { editor } = flowEditor(flowSettings(12));
    const text = speechText(Array.from({ length: 30 }, (_, k) => k % 3 === 2));
    setDocument(editor, [[el("character", "JANE"), el("dialogue", text)]]);
    const pages = snapshot(editor);
    const middle = pages[1];
    expect(middle).toMatchObject({ splitTop: true, splitBottom: true, contd: "JANE" });
    expect(middle.lines).toBe(middle.nodes[0].lines + 2);
    expect(middle.lines).toBeLessThanOrEqual(12);
    expect(pages.map((p) => p.nodes.map((n) => n.text).join("")).join("")).toBe("JANE" + text);
  });

  test("three speeches pushed down together: the first two join", () => {
    const { editor } = flowEditor();
    const d = (c: string) => el("dialogue", c.repeat(34 * 3));
    setDocument(editor, [[action(53), d("p"), d("q"), d("r")]]);
    const pages = snapshot(editor);
    expect(pages[1].nodes.map((n) => n.text)).toEqual(["p".repeat(102) + "q".repeat(102), "r".repeat(102)]);
  });
});

describe("the continued speaker", () => {
  // DANIEL's and ROSA's speeches follow an action; each has sentence ends on
  // every second line. With a 36-line action ROSA's speech runs over the page
  // bottom; with a 46-line one DANIEL's does, ROSA's going down whole.
  const everyOther = speechText([false, true, false, true, false, true, false, true]);
  const twoSpeeches = (actionLines: number): ElementDraft[] => [
    action(actionLines),
    el("character", "DANIEL"),
    el("dialogue", everyOther),
    el("character", "ROSA"),
    el("dialogue", everyOther),
  ];
  const growAction = (editor: LexicalEditor, actionLines: number) =>
    update(editor, () => {
      const run = $getRoot().getFirstDescendant();
      if ($isTextNode(run)) run.setTextContent("a".repeat(60 * (actionLines - 1)));
    });

  test.each([
    ["another speaker's speech pushed down onto the continued page", 36, 46, "ROSA", "DANIEL"],
    ["the continued speech pulled back up, the next speaker's split instead", 46, 36, "DANIEL", "ROSA"],
  ])("follows %s", (_name, fromLines, toLines, before, after) => {
    const { editor, errors } = flowEditor();
    setDocument(editor, [twoSpeeches(fromLines)]);
    expect(snapshot(editor)[1]).toMatchObject({ splitTop: true, contd: before });
    growAction(editor, toLines);
    const [first, second] = snapshot(editor);
    expect(errors).toEqual([]);
    expect(first.nodes.at(-1)).toMatchObject({ type: "dialogue", split: "pre" });
    expect(second).toMatchObject({ splitTop: true, contd: after });
  });

  test("a parenthetical under a cue at the foot of the previous page names that cue", () => {
    // Only an element that fits on no page leaves a cue at a page foot;
    // counted without the transforms, the page turns on the lookup alone.
    const { editor, settings, uninstall } = flowEditor();
    uninstall();
    setDocument(editor, [
      [el("character", "ADA"), el("dialogue", "Hi."), el("character", "BO")],
      [el("parenthetical", "(quietly)"), el("dialogue", "Go.")],
    ]);
    update(editor, () => {
      pageLineTotal($page(1), settings);
    });
    expect(snapshot(editor)[1]).toMatchObject({ splitTop: true, contd: "BO" });
  });

  test("a stored page naming the wrong speaker names the right one once laid out", () => {
    const { editor } = flowEditor();
    setDocument(editor, [twoSpeeches(46)]);
    update(editor, () => $page(1).splitTop(true, "ROSA"));
    update(editor, () => $page(1).markDirty());
    expect(snapshot(editor)[1]).toMatchObject({ splitTop: true, contd: "DANIEL" });
  });

  test("every continued page of a feature-length script, laid out from one page, names its own speaker", () => {
    const { editor, errors } = flowEditor(flowSettings(), featureScriptJSON());
    update(editor, () => {});
    expect(errors).toEqual([]);
    const continued = editor.getEditorState().read(() =>
      $getRoot()
        .getChildren()
        .filter($isPageNode)
        .flatMap((page, index) => (page.isSplitTop() ? [{ page: index + 1, names: page.getContCharacter(), speaker: $speakerAtTop(page) }] : [])),
    );
    expect(continued.length).toBeGreaterThan(10);
    for (const { page, names, speaker } of continued) expect(names, `page ${page}`).toBe(speaker);
  });
});

describe("long documents", () => {
  test("a line added to page 1 of 120 full pages runs through all of them in one update", () => {
    const { editor, errors } = flowEditor(flowSettings(10));
    // Each page: a heading (1 line at the top), three actions of 2 lines and one of 3.
    const fullPage = (k: number): ElementDraft[] => [el("scene", `INT. ROOM ${k}`), el("action", "a"), el("action", "b"), el("action", "c"), action(3)];
    setDocument(editor, [Array.from({ length: 120 }, (_, k) => fullPage(k)).flat()]);
    expect(snapshot(editor).map((p) => p.lines)).toEqual(Array(120).fill(10));

    update(editor, () => {
      const run = $page(0).getLastDescendant();
      if ($isTextNode(run)) run.setTextContent(run.getTextContent() + "d".repeat(60));
    });
    const pages = snapshot(editor);
    expect(errors).toEqual([]);
    expect(pages.length).toBeGreaterThan(120);
    expect(pages.every((p, k) => p.number === k + 1 && p.lines <= 10)).toBe(true);
    expect(pages[119].nodes[0].text).not.toBe("INT. ROOM 119");
  });
});

describe("what fits on no page stays", () => {
  test("an oversized dual dialogue keeps its page", () => {
    const { editor, errors } = flowEditor();
    setDocument(editor, [[action(5), { type: "dual_dialogue", lines: 60 }, action(3, "b")]]);
    const pages = snapshot(editor);
    expect(errors).toEqual([]);
    expect(shape(pages)).toEqual([["action"], ["dual_dialogue"], ["action"]]);
    expect(pages[1].lines).toBe(59);
  });

  test("a dual dialogue taller than a page is cut at one line in both columns, and the column that goes on says so", () => {
    const { editor, errors } = flowEditor();
    // Three words of eight characters fill a line of a column (28 characters).
    const left = "abcdefg ".repeat(300).trim();
    const right = "hijklmn ".repeat(150).trim();
    update(editor, () => {
      const block = $createDualDialogueNode(102, [], [entry("character", "ANNA"), entry("dialogue", left), entry("character", "BEN"), entry("dialogue", right)]);
      $getRoot().clear().append($createPageNode(1).append(block), $createPageNode(2).append($buildNode(action(3, "b"))));
    });
    const pages = snapshot(editor);
    expect(errors).toEqual([]);
    expect(shape(pages)).toEqual([["dual_dialogue"], ["dual_dialogue", "action"]]);
    expect(pages.map((p) => [p.number, p.lines])).toEqual([
      [1, 54],
      [2, 49 + 3],
    ]);
    const [first, rest] = editor.getEditorState().read(() =>
      [0, 1].map((k) => ($page(k).getFirstChild() as DualDialogueNode).getScreenplayElementsJSON()),
    );
    const texts = (entries: SerializedScreenplayElement[]) => entries.map((e) => [e.element, entryTexts(e).join(""), e.styles.split]);
    // ANNA's speech: 52 lines and (MORE) here, the rest under "ANNA (CONT'D)"; BEN's is done.
    expect(texts(first)).toEqual([
      ["character", "ANNA", undefined],
      ["dialogue", left.slice(0, 52 * 24), "pre"],
      ["character", "BEN", undefined],
      ["dialogue", right, undefined],
    ]);
    expect(texts(rest)).toEqual([
      ["character", "ANNA", "post"],
      ["dialogue", left.slice(52 * 24), undefined],
      // An empty cue and speech keep BEN's column in its place.
      ["character", "", "post"],
      ["dialogue", "", "post"],
    ]);
    expect(entryTexts(shownEntry(rest[0])).join("")).toBe("ANNA (CONT'D)");
  });

  test("a cut dual dialogue takes its rest back as room opens above it, and is whole again when it fits", () => {
    const { editor, errors, settings } = flowEditor();
    const left = "abcdefg ".repeat(180).trim();
    update(editor, () => {
      const block = $createDualDialogueNode(63, [], [entry("character", "ANNA"), entry("dialogue", left), entry("character", "BEN"), entry("dialogue", "Yes.")]);
      $getRoot().clear().append($createPageNode(1).append($buildNode(action(10)), block));
    });
    const pieces = () =>
      editor.getEditorState().read(() =>
        $getRoot()
          .getChildren()
          .map((page) => ($page(page.getIndexWithinParent()).getChildren().filter((node) => node.getType() === "dual_dialogue") as DualDialogueNode[]).map((block) => entryTexts(block.getScreenplayElementsJSON()[1]).join("").length)),
      );
    // The action leaves 44 lines: ANNA's cue, 42 lines of her speech and (MORE).
    expect(errors).toEqual([]);
    expect(pieces()).toEqual([[42 * 24], [left.length - 42 * 24]]);

    update(editor, () => $page(0).getFirstChildOrThrow().remove());
    expect(errors).toEqual([]);
    expect(snapshot(editor).map((p) => p.lines)).toEqual([54, 9]);
    expect(pieces()).toEqual([[52 * 24], [left.length - 52 * 24]]);

    // Both halves of ANNA's speech shortened: together they fit, and the block is one again.
    update(editor, () => {
      for (const k of [0, 1]) {
        const block = $page(k).getFirstChildOrThrow() as DualDialogueNode;
        const entries = block.getScreenplayElementsJSON();
        const speech = { ...entries[1], children: entry("dialogue", k === 0 ? "Short " : "now.").children };
        // As the view measures it once drawn.
        const shortened = [entries[0], speech, ...entries.slice(2)];
        block.setEntries([], shortened, dualRows(shortened, settings.pages) + 1);
      }
    });
    expect(errors).toEqual([]);
    expect(shape(snapshot(editor))).toEqual([["dual_dialogue"]]);
    const whole = editor.getEditorState().read(() =>
      ($page(0).getFirstChildOrThrow() as DualDialogueNode).getScreenplayElementsJSON().map((e) => [entryTexts(e).join(""), e.styles.split]),
    );
    expect(whole).toEqual([
      ["ANNA", undefined],
      ["Short now.", undefined],
      ["BEN", undefined],
      ["Yes.", undefined],
    ]);
  });

  test("a speech taller than a page under its cue is cut at a line end, with (MORE) and (CONT'D)", () => {
    const { editor, errors } = flowEditor();
    setDocument(editor, [[action(10), el("character", "JANE"), el("dialogue", plainSpeech(54)), action(3, "b")]]);
    const pages = snapshot(editor);
    expect(errors).toEqual([]);
    expect(shape(pages)).toEqual([["action"], ["character", "dialogue"], ["dialogue", "action"]]);
    expect(pages.map((p) => [p.number, p.lines, p.splitTop, p.splitBottom])).toEqual([
      [1, 9, false, false],
      [2, 54, false, true],
      [3, 6, true, false],
    ]);
    expect(pages[1].nodes[1].text + pages[2].nodes[0].text).toBe(plainSpeech(54));
  });

  test("an action taller than three pages runs over them, each page numbered and full, and joins again when it fits", () => {
    const { editor, errors } = flowEditor();
    const text = "b".repeat(60 * 130);
    setDocument(editor, [[action(10), el("scene", "INT. HALL"), el("action", text), action(3, "c")]]);
    let pages = snapshot(editor);
    expect(errors).toEqual([]);
    // The heading keeps the first lines of its scene under it at the foot of page 1.
    expect(shape(pages)).toEqual([["action", "scene", "action"], ["action"], ["action", "action"]]);
    expect(pages.map((p) => [p.number, p.lines])).toEqual([[1, 54], [2, 54], [3, 37]]);
    expect(pages.map((p) => p.nodes.find((n) => n.text.startsWith("b"))!.text).join("")).toBe(text);

    // Shortened below a page, the pieces come together as one action again.
    update(editor, () => {
      const page2 = $getRoot().getChildAtIndex(1);
      if ($isPageNode(page2)) page2.getFirstChildOrThrow().remove();
      const page1 = $getRoot().getFirstChild();
      const pre = $isPageNode(page1) ? page1.getLastChild() : null;
      const run = $isScreenplayElementNode(pre) ? pre.getFirstChild() : null;
      if ($isTextNode(run)) run.setTextContent("b".repeat(60 * 5));
    });
    pages = snapshot(editor);
    expect(errors).toEqual([]);
    expect(shape(pages)).toEqual([["action", "scene", "action", "action"]]);
    expect(pages[0].nodes[2].text).toBe("b".repeat(60 * 39));
    expect(pages[0].nodes[2].split).toBeUndefined();
  });

  test("a speech only the line count of canSplitSpeech could split is not pulled up", () => {
    // The second run opens with a space at a line start: canSplitSpeech drops
    // it and sees a sentence end on line 2, findSpeechSplitPoint counts it and
    // sees that end on line 3.
    const { editor, errors } = flowEditor();
    setDocument(editor, [[action(52)], [el("dialogue", "")]]);
    update(editor, () => {
      const speech = $firstDialogue();
      speech.append($createTextNode("y".repeat(35)), $createTextNode(" " + "y".repeat(34) + ". " + "z".repeat(60)).toggleFormat("bold"));
    });
    const pages = snapshot(editor);
    expect(errors).toEqual([]);
    expect(shape(pages)).toEqual([["action"], ["dialogue"]]);
  });
});

describe("overflow of many nodes", () => {
  test("30 pasted elements are laid onto new pages ahead of the old next page", () => {
    const { editor, errors } = flowEditor();
    const page1 = Array.from({ length: 10 }, (_, k) => action(2, String.fromCharCode(97 + k)));
    setDocument(editor, [page1, [action(4, "Z")]]);
    update(editor, () => {
      let at: LexicalNode = $page(0).getChildAtIndex(4)!;
      for (let k = 0; k < 30; k++) {
        const node = $buildNode(action(3, String(k % 10)));
        at.insertAfter(node);
        at = node;
      }
    });
    const pages = snapshot(editor);
    expect(errors).toEqual([]);
    // 5 + 30 + 5 elements of 2 or 3 lines: 109 lines in all, then the old page 2.
    expect(pages.map((p) => p.number)).toEqual([1, 2, 3]);
    expect(pages.every((p) => p.lines <= 54)).toBe(true);
    expect(pages[2].nodes.at(-1)?.text[0]).toBe("Z");
    const order = pages.flatMap((p) => p.nodes.map((n) => n.text[0]));
    expect(order.join("")).toBe("abcde" + "0123456789".repeat(3) + "fghij" + "Z");
  });
});

describe("stray content is brought into shape", () => {
  test("paragraphs under the root or on a page become action elements on numbered pages", () => {
    const { editor, errors } = flowEditor();
    setDocument(editor, [[action(3)]]);
    update(editor, () => {
      const root = $getRoot();
      root.append($createParagraphNode().append($createTextNode("under the root")));
      root.append($createParagraphNode().append($createTextNode("and another")));
      const page = $page(0);
      page.append($createParagraphNode().append($createTextNode("on the page")));
      page.append($createTextNode("a stray run"));
    });
    const pages = snapshot(editor);
    expect(errors).toEqual([]);
    expect(pages.map((p) => p.number)).toEqual([1]);
    expect(pages[0].nodes.map((n) => [n.type, n.text])).toEqual([
      ["action", "a".repeat(120)],
      ["action", "on the page"],
      ["action", "a stray run"],
      ["action", "under the root"],
      ["action", "and another"],
    ]);
  });

  test("a pasted tab run goes", () => {
    const { editor } = flowEditor();
    setDocument(editor, [[el("action", "ab")]]);
    update(editor, () => {
      $getRoot().getFirstDescendant()?.insertAfter($createTabNode());
    });
    expect(snapshot(editor)[0].nodes).toEqual([{ type: "action", text: "ab", lines: 2 }]);
  });

  test("blocks inside an element move out before it", () => {
    const { editor } = flowEditor();
    setDocument(editor, [[action(3)]]);
    update(editor, () => {
      const element = $createScreenplayElementNode("action");
      element.append($createPageBreakNode());
      $page(0).append(element);
    });
    expect(shape(snapshot(editor))).toEqual([["action", "page_break"]]);
  });

  test.each([
    ["ab\ncd", ["ab", "\n", "cd"]],
    ["\tab\tc", ["abc"]],
    ["ab\r\ncd\n", ["ab", "\n", "\n", "cd", "\n"]],
    ["\nab", ["\n", "ab"]],
  ])("control characters in %j become line breaks; tabs go", (text, expected) => {
    const { editor } = flowEditor();
    setDocument(editor, [[el("action", "x")]]);
    update(editor, () => {
      const run = $getRoot().getFirstDescendant();
      if ($isTextNode(run)) run.setTextContent(text);
    });
    const kids = editor.getEditorState().read(() => {
      const element = $getRoot().getFirstDescendant()?.getParentOrThrow();
      return $isScreenplayElementNode(element) ? element.getChildren().map((c) => c.getTextContent()) : [];
    });
    expect(kids).toEqual(expected);
  });
});

describe("splitDialogue and mergeDialogue", () => {
  test("a split takes the sentence end and the character after it; notes go to the first half", () => {
    const { editor, settings } = flowEditor();
    setDocument(editor, [[el("character", "JANE")]]);
    let result: string[][] = [];
    update(editor, () => {
      const speech = $createScreenplayElementNode("dialogue", 1, [{ id: "1", text: "n" }]);
      speech.append($createTextNode("One. Two"), $createLineBreakNode(), $createTextNode("three four"));
      $page(0).append(speech);
      const [first, second] = splitDialogue(speech, 3, settings);
      result = [first, second].map((node) => [
        node?.getChildren().map((c) => c.getTextContent()).join("|") ?? "",
        String(node?.getStyles().split),
        String(node?.getNotes().length),
        String(node?.getStyles().breakBefore === true),
      ]);
    });
    // The line break after line 1 is the last point within room 3; the second
    // half opens with the next line and keeps the break as a mark.
    expect(result).toEqual([
      ["One. Two", "pre", "1", "false"],
      ["three four", "post", "0", "true"],
    ]);
  });

  test("merging keeps each note object once and clears the split marks of two halves", () => {
    const { editor, settings } = flowEditor();
    setDocument(editor, [[el("character", "JANE")]]);
    let out: unknown[] = [];
    update(editor, () => {
      const shared: NoteRecord = { id: "1", text: "shared" };
      const a = $buildNode(el("dialogue", "Hi. ", { split: "pre" })) as ScreenplayElementNode;
      const b = $buildNode(el("dialogue", "there", { split: "post" })) as ScreenplayElementNode;
      a.addNote(shared);
      b.addNote(shared);
      b.addNote({ id: "1", text: "shared" });
      const page = $page(0);
      page.append(a, b);
      const merged = mergeDialogue(a, b, settings);
      out = [merged.getTextContent(), merged.getNotes().length, merged.isSplit(), merged.getStyles().split, b.isAttached()];
    });
    expect(out).toEqual(["Hi. there", 2, false, undefined, false]);
  });
});
