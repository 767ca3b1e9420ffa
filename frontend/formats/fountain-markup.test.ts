// The markup writers use every day, and round trips that give back exactly
// what was written: small scripts with the elements they must give.
import { $createLineBreakNode, $createTextNode, $getRoot, type LexicalEditor } from "lexical";
import { describe, expect, it } from "vitest";
import type { PageNode } from "../document/page-node";
import { $createScreenplayElementNode, $isScreenplayElementNode } from "../document/screenplay-element-node";
import { $page, $setPages } from "../document/test-editor";
import type { ScreenplayElementName } from "../records/element-name";
import { newScriptSettings } from "../records/script-settings";
import { exportFountain } from "./fountain-export";
import { flowEditor, flowSettings } from "../layout/flow-test-kit";
import { featureElementJSON, featureScriptElements, featureScriptJSON, type FeatureElement } from "../tests/fixtures/feature-script";
import { editorWithErrors, importText, outline } from "./test-kit";


const exported = (editor: LexicalEditor) => exportFountain(editor, newScriptSettings());

/** Import, then export and import twice: the elements, their text and notes come back each time. */
function expectRoundTrips(first: LexicalEditor): void {
  const again = importText(exported(first));
  expect(outline(again, { notes: true })).toEqual(outline(first, { notes: true }));
  const third = importText(exported(again));
  expect(outline(third)).toEqual(outline(again));
  expect(exported(third)).toBe(exported(again));
}

const FIXTURES: [string, string, string[]][] = [
  [
    "boneyard: cut text goes, over lines and to the end when never closed",
    [
      "INT. HALL - NIGHT",
      "",
      "/* An old opening",
      "that the writer cut. */",
      "",
      "Rain on the glass. /* *wet* */",
      "",
      "She runs /* and runs",
      "and runs */ away.",
      "",
      "She waits.",
      "/* unclosed: everything below is cut",
      "",
      "BOB",
      "Never read.",
    ].join("\n"),
    ["scene:INT. HALL - NIGHT", "action:Rain on the glass.", "action:She runs away.", "action:She waits."],
  ],
  [
    "notes: the element's notes, out of its text",
    [
      "[[A note before anything]]",
      "",
      "INT. HALL - NIGHT [[check the time]]",
      "",
      "Rain on the glass.",
      "[[more rain?]]",
      "",
      "ANNA",
      "Hello [[too formal]] there.",
      "[[Anna's accent",
      "is French]]",
      "How are you?",
      "",
      "[[said to the room]]",
      "",
      "A [[ never closed",
      "",
      "]] stays text.",
    ].join("\n"),
    [
      "scene:INT. HALL - NIGHT [[A note before anything]] [[check the time]]",
      "action:Rain on the glass. [[more rain?]]",
      "character:ANNA",
      "dialogue:Hello there.<br>How are you? [[too formal]] [[Anna's accent\nis French]] [[said to the room]]",
      "action:A [[ never closed",
      "action:]] stays text.",
    ],
  ],
  [
    "sections and synopses are outline, not script",
    ["# ACT ONE", "", "= Anna arrives in the city.", "", "EXT. STATION - DAY", "", "## Arrival", "Anna steps off the train.", "= a synopsis", "", "==="].join("\n"),
    ["scene:EXT. STATION - DAY", "action:Anna steps off the train.", "page_break"],
  ],
  [
    "a scene number at the end of a heading leaves its text",
    ["INT. HALL - NIGHT #1#", "", ".flashback #12A#", "", "EXT. ROAD #2# - DAY", "", "INT. ROOM #I-1.A#"].join("\n"),
    ["scene:INT. HALL - NIGHT", "scene:flashback", "scene:EXT. ROAD #2# - DAY", "scene:INT. ROOM"],
  ],
  [
    "cues with extensions in any case, and on the first line",
    ["EVE (cont'd)", "I said no.", "", "BOB (o.s.) (V.O.)", "Fine.", "", "JO (on the phone) ^", "Yes."].join("\n"),
    ["character:EVE (cont'd)", "dialogue:I said no.", "dual_dialogue:character=BOB (o.s.) (V.O.)|dialogue=Fine.|character=JO (on the phone)|dialogue=Yes."],
  ],
  [
    "a lower-case name is no cue, an extension alone names nobody, and a name over a heading speaks no line",
    ["Eve (cont'd)", "I said no.", "", "(o.s.)", "A voice.", "", "FADE IN:", "INT. HOUSE - DAY", "", "BOOM", "> CUT TO:"].join("\n"),
    ["action:Eve (cont'd)<br>I said no.", "action:(o.s.)<br>A voice.", "action:FADE IN:", "scene:INT. HOUSE - DAY", "action:BOOM", "transition: CUT TO:"],
  ],
  [
    "consecutive action lines are one paragraph",
    ["The door opens.", "A man walks in.", "He sits.", "", "Later.", "CUT TO:", "", "THE END."].join("\n"),
    ["action:The door opens.<br>A man walks in.<br>He sits.", "action:Later.<br>CUT TO:", "action:THE END."],
  ],
  [
    "emphasis pairs within one line only",
    ["MIA", "*Hush little baby,", "don't say a word,*", "she sings **to", "herself**.", "", "_All of it_", "_underlined_ and **open"].join("\n"),
    [
      "character:MIA",
      "dialogue:*Hush little baby,<br>don't say a word,*<br>she sings **to<br>herself**.",
      "action:[8:All of it]<br>[8:underlined] and **open",
    ],
  ],
];

describe("Fountain markup", () => {
  it.each(FIXTURES)("%s", (_name, text, expected) => {
    expect(outline(importText(text), { notes: true })).toEqual(expected);
  });

  it.each(FIXTURES)("%s: reads back the same over two round trips", (_name, text) => {
    expectRoundTrips(importText(text));
  });
});

type Piece = string | { br: true } | { text: string; format: number };

/** An editor holding one page of elements made of runs and line breaks. */
function documentOf(elements: [ScreenplayElementName, Piece[]][]): LexicalEditor {
  const { editor } = editorWithErrors();
  editor.update(
    () => {
      const page = $page(1);
      for (const [type, pieces] of elements) {
        const element = $createScreenplayElementNode(type);
        for (const piece of pieces) {
          if (typeof piece === "string") element.append($createTextNode(piece));
          else if ("br" in piece) element.append($createLineBreakNode());
          else element.append($createTextNode(piece.text).setFormat(piece.format));
        }
        page.append(element);
      }
      $setPages(page);
    },
    { discrete: true },
  );
  return editor;
}

const BR = { br: true } as const;

describe("Fountain export writes what reads back", () => {
  it.each<[string, [ScreenplayElementName, Piece[]][]]>([
    [
      "line breaks, empty lines and formats that go on over a break",
      [
        ["character", ["MIA"]],
        ["dialogue", [{ text: "Hush little", format: 2 }, BR, { text: "baby,", format: 2 }, BR, BR, "she sings", BR]],
        ["action", [BR, "Lines", BR, { text: "bold and", format: 1 }, BR, { text: "both", format: 3 }, " end"]],
      ],
    ],
    [
      "text that looks like markup",
      [
        ["action", ["a note [[ here ]] and /", { text: "slanted", format: 2 }, " and /* stars */"]],
        ["action", ["Plain", BR, "# not a section", BR, "= not a synopsis", BR, "=== no break", BR, ".5 seconds", BR, "!bang", BR, "INT. not a heading", BR, "> not a transition"]],
        ["character", ["BOB"]],
        ["dialogue", ["(not a parenthetical)", BR, "(nor this)", BR, "@not a cue", BR, "~not centred"]],
        ["scene", ["INT. ROOM 12 #5#"]],
        ["action", ["!Bang"]],
        ["action", ["#1 fan"]],
        ["character", ["@LARGE"]],
        ["dialogue", ["!"]],
      ],
    ],
  ])("%s", (_name, elements) => {
    const editor = documentOf(elements);
    const again = importText(exported(editor));
    expect(outline(again)).toEqual(outline(editor));
    expect(exported(importText(exported(again)))).toBe(exported(again));
  });
});

/** Every element of the document as "type:text", the pieces the page flow cut joined again. */
function wholeElements(editor: LexicalEditor): string[] {
  return importText(exported(editor)).getEditorState().read(outlineText);
}

/** "type:text" of every element on every page, line breaks as "\n". */
function outlineText(): string[] {
  return $getRoot()
    .getChildren()
    .flatMap((page) => (page as PageNode).getChildren())
    .filter($isScreenplayElementNode)
    .map((node) => `${node.getElement()}:${node.getTextContent()}`);
}

/** A paginated editor holding the elements, laid out by the page flow as an opened script is. */
function paginated(elements: FeatureElement[], linesPerPage = 54): LexicalEditor {
  const children = elements.map((element) => ({
    ...featureElementJSON(element),
    children: element.text.split("\n").flatMap((line, at) => [
      ...(at > 0 ? [{ type: "linebreak", version: 1 }] : []),
      ...(line === "" ? [] : [{ detail: 0, format: 0, mode: "normal", style: "", text: line, type: "text", version: 1 }]),
    ]),
  }));
  const stored = featureScriptJSON();
  stored.root.children[0].children = children as never;
  const { editor } = flowEditor(flowSettings(linesPerPage), stored);
  editor.update(() => {}, { discrete: true });
  return editor;
}

describe("Fountain round trips through the page flow", () => {
  it("writes a speech split at a line break with the break, and reads it back whole", () => {
    const lines = Array.from({ length: 40 }, (_, k) => `Line ${k + 1} of the song`);
    const source: FeatureElement[] = [
      { element: "scene", text: "INT. CHAPEL - NIGHT" },
      { element: "action", text: "The choir stands. ".repeat(60).trim() },
      { element: "character", text: "MIA" },
      { element: "dialogue", text: lines.join("\n") },
      { element: "action", text: "Silence." },
    ];
    const editor = paginated(source);
    // The page flow cut the speech at a line break: the rest opens with the next line.
    const rest = editor.getEditorState().read(() => {
      const page = $getRoot().getChildAtIndex(1) as PageNode;
      const first = page.getFirstChild();
      return $isScreenplayElementNode(first) ? [page.isSplitTop(), first.getStyles().breakBefore, first.getFirstChild()?.getTextContent()] : [];
    });
    expect(rest[0]).toBe(true);
    expect(rest[1]).toBe(true);
    expect(rest[2]).toMatch(/^Line \d+ of the song$/);
    expect(wholeElements(editor)).toEqual(source.map(({ element, text }) => `${element}:${text}`));
    const again = importText(exported(editor));
    expect(exported(again)).toBe(exported(editor));
  });

  it("gives back the generated long script, speeches with line breaks and all, over two cycles", () => {
    // Every third speech and action keeps its sentences on lines of their own.
    const source = featureScriptElements().map((element, at) =>
      (element.element === "dialogue" || element.element === "action") && at % 3 === 0 ? { ...element, text: element.text.replace(/([.?!]) /g, "$1\n") } : element,
    );
    const editor = paginated(source);
    const pages = editor.getEditorState().read(() => $getRoot().getChildrenSize());
    expect(pages).toBeGreaterThan(100);
    const first = exported(editor);
    expect(wholeElements(editor)).toEqual(source.map(({ element, text }) => `${element}:${text}`));
    // Read back into a paginated editor and written again: the same file, twice over.
    const second = exported(paginated(importedElements(first)));
    expect(second).toBe(first);
    expect(exported(paginated(importedElements(second)))).toBe(first);
  });
});

/** The elements a Fountain text gives, as the generator writes them. */
function importedElements(text: string): FeatureElement[] {
  return importText(text)
    .getEditorState()
    .read(outlineText)
    .map((entry) => {
      const at = entry.indexOf(":");
      return { element: entry.slice(0, at) as FeatureElement["element"], text: entry.slice(at + 1) };
    });
}

describe("Fountain markup at length", () => {
  it("takes a line of 100,000 notes, 100,000 lines of notes, one of 100,000 unclosed openings and a boneyard over 100,000 lines", () => {
    const notes = "a [[n]] ".repeat(100_000);
    const noteLines = `e\n${"[[m]]\n".repeat(100_000)}`;
    const unclosed = "b [[ ".repeat(100_000);
    const boneyard = ["c", "/*", ...Array.from({ length: 100_000 }, () => "cut *x*"), "*/ d"].join("\n");
    const editor = importText(`${notes}\n\n${noteLines}\n${unclosed}\n\n${boneyard}`);
    const elements = editor.getEditorState().read(() =>
      $getRoot()
        .getChildren()
        .flatMap((page) => (page as PageNode).getChildren())
        .filter($isScreenplayElementNode)
        .map((node) => [node.getTextContent().length, node.getNotes().length]),
    );
    expect(elements).toEqual([
      ["a ".repeat(100_000).trim().length, 100_000],
      [1, 100_000],
      [unclosed.trim().length, 0],
      ["c\nd".length, 0],
    ]);
  });
});
