// One small Fountain text per reading rule: the elements, notes, formats and
// marks it gives, and the same again after export and import.
import { $createLineBreakNode, $createTextNode, type LexicalEditor } from "lexical";
import { describe, expect, it } from "vitest";
import { $createScreenplayElementNode, type ElementStyles } from "../document/screenplay-element-node";
import { $page, $setPages } from "../document/test-editor";
import type { ScreenplayElementName } from "../records/element-name";
import { newScriptSettings, withImportedTitlePage } from "../records/script-settings";
import { emphasisLine, emphasisRuns, type LineRun } from "./fountain-emphasis";
import { exportFountain, titlePageLines } from "./fountain-export";
import { fountainLines } from "./fountain-import";
import { readTitlePage } from "./fountain-title-page";
import { editorWithErrors, importText, outline } from "./test-kit";


const exported = (editor: LexicalEditor) => exportFountain(editor, newScriptSettings());
const full = (editor: LexicalEditor) => outline(editor, { notes: true, styles: true });
/** The script part of an export: what follows the title page. */
const body = (text: string) => text.slice(text.indexOf("\n\n\n\n") + 4);

const RULES: [string, string[], string[]][] = [
  [
    "notes go with their element, over lines, lines of two spaces included",
    ["[[Before anything.]]", "", "INT. HALL - NIGHT [[check the time]]", "", "Rain. [[more rain?]]", "", "[[Ask about the", "  ", "lights.]]", "", "ANNA", "Hi [[too formal]] there."],
    [
      "scene:INT. HALL - NIGHT [[Before anything.]] [[check the time]]",
      "action:Rain. [[more rain?]] [[Ask about the\n\nlights.]]",
      "character:ANNA",
      "dialogue:Hi there. [[too formal]]",
    ],
  ],
  [
    "emphasis pairs within a line, opens before a non-space and closes after one",
    [
      "He dialed *69 and then *23.",
      "",
      "Five * three. Mail john_smith@example.org.",
      "",
      "*They share a look.",
      "",
      "It is BAD.*",
      "",
      "**bold** *italic* _under_ ***both*** and \\*not\\*",
    ],
    [
      "action:He dialed *69 and then *23.",
      "action:Five * three. Mail john_smith@example.org.",
      "action:*They share a look.",
      "action:It is BAD.*",
      "action:[1:bold] [2:italic] [8:under] [3:both] and *not*",
    ],
  ],
  [
    "a scene number at the end of a heading is kept with it",
    ["INT. HALL - NIGHT #1#", "", "EXT. YARD #1A#", "", "INT. LOFT #I-1-A#", "", ".LATER #110A#", "", "EXT. ROAD #2# - DAY"],
    ["scene{#1}:INT. HALL - NIGHT", "scene{#1A}:EXT. YARD", "scene{#I-1-A}:INT. LOFT", "scene{#110A}:LATER", "scene:EXT. ROAD #2# - DAY"],
  ],
  [
    "a line of two spaces keeps a speech going",
    ["ANNA", "First verse.", "  ", "Second verse.", "", "Then silence."],
    ["character:ANNA", "dialogue:First verse.<br><br>Second verse.", "action:Then silence."],
  ],
  [
    "lyrics are lyrics; under a cue they are part of the speech",
    ["~Happy birthday to you", "~happy birthday", "", "MIA", "Listen.", "~La la la", "(beat)", "Again."],
    ["action{lyric}:Happy birthday to you<br>happy birthday", "character:MIA", "dialogue:Listen.", "dialogue{lyric}:La la la", "parenthetical:(beat)", "dialogue:Again."],
  ],
  [
    "action keeps its indent and the blank lines past the first",
    ["The door.", "", "          Scott --", "  he runs.", "", "", "", "Later."],
    ["action:The door.", "action:          Scott --<br>  he runs.", "action:<br><br>Later."],
  ],
  [
    "adjacent centred lines are one centred element, trimmed inside the brackets",
    [">  THE END  <", "> for now <", "", "> Or is it? <"],
    ["custom{center}:THE END<br>for now", "custom{center}:Or is it?"],
  ],
  [
    "a transition ends in TO: with nothing after it",
    ["Rain.", "", "CUT TO:   ", "", "Sun.", "", "CUT TO:", "", "Snow."],
    ["action:Rain.", "action:CUT TO:", "action:Sun.", "transition:CUT TO:", "action:Snow."],
  ],
  [
    "the writer's case stays: forced transitions, extensions and @ cues",
    ["> Burn to white.", "", "BOB (on the radio)", "Come in.", "", "@McDUCK", "Quack."],
    ["transition: Burn to white.", "character:BOB (on the radio)", "dialogue:Come in.", "character:McDUCK", "dialogue:Quack."],
  ],
  [
    "a boneyard cut from the middle of a line leaves one space",
    ["She runs /* and runs */ away.", "", "He /* waits", "and */ leaves.", "", "/* cut */ Gone."],
    ["action:She runs away.", "action:He leaves.", "action:Gone."],
  ],
];

describe("Fountain rules", () => {
  it.each(RULES)("%s", (_name, lines, expected) => {
    expect(full(importText(lines.join("\n")))).toEqual(expected);
  });

  it.each(RULES)("%s: export and import give it back unchanged", (_name, lines) => {
    const first = importText(lines.join("\n"));
    const again = importText(exported(first));
    expect(full(again)).toEqual(full(first));
    expect(exported(again)).toBe(exported(first));
  });

  it("writes notes, scene numbers, lyrics, centred lines and indents in the markup they were read from", () => {
    const text = [
      "INT. HALL - NIGHT #1A# ",
      "",
      "Rain. [[more rain?]]",
      "",
      "          Scott --",
      "",
      "",
      "More.",
      "",
      "MIA",
      "Listen.",
      "  ",
      "Really.",
      "~La la la",
      "",
      ">THE END<",
      ">for now<",
      "",
      "> Burn to white.",
    ];
    expect(body(exported(importText(text.join("\n")))).split("\n")).toEqual([
      "INT. HALL - NIGHT #1A#",
      ...text.slice(1, 13),
      "~La la la",
      ...text.slice(14),
    ]);
  });
});

describe("Fountain emphasis written back", () => {
  const runs = (...pieces: [string, number][]): LineRun[] => pieces.map(([text, format]) => ({ text, format }));
  it.each<[string, LineRun[], string]>([
    ["a lone underscore needs no escape", runs(["john_smith@example.org", 0]), "john_smith@example.org"],
    ["asterisks after spaces need none", runs(["dial *69 and *23", 0]), "dial *69 and *23"],
    ["asterisks that would pair are escaped", runs(["a *b* c", 0]), "a \\*b\\* c"],
    ["a backslash is always escaped", runs(["back\\slash", 0]), "back\\\\slash"],
    ["spaces at a format's edge go outside its markers", runs(["bold ", 1], ["x", 0]), "**bold** x"],
    ["italic then bold", runs(["a", 2], ["b", 1]), "*a***b**"],
    ["a format that is only a space is not written", runs(["a", 0], [" ", 8], ["b", 0]), "a b"],
    ["strikethrough and the other formats Fountain lacks are left out", runs(["gone", 4]), "gone"],
  ])("%s", (_name, line, expected) => {
    const written = emphasisLine(line);
    expect(written).toBe(expected);
    // And it reads back as the runs it was written from, formats on spaces aside.
    expect(emphasisRuns(written).map((run) => run.text).join("")).toBe(line.map((run) => run.text).join(""));
  });

  it("never writes a marker the text did not carry", () => {
    const { editor } = editorWithErrors();
    editor.update(
      () => {
        const element = $createScreenplayElementNode("action");
        element.append($createTextNode("Five * three, *69, a_b"), $createLineBreakNode(), $createTextNode("open *only"));
        $setPages($page(1).append(element));
      },
      { discrete: true },
    );
    const text = body(exported(editor));
    expect(text.replace(/\\/g, "")).toBe("Five * three, *69, a_b\nopen *only");
    expect(full(importText(exported(editor)))).toEqual(full(editor));
    // Read from a file, unpaired markers stay text and are written back as they stood.
    const source = "Five * three, *69, john_smith@example.org\nopen *only";
    expect(body(exported(importText(source)))).toBe(source);
  });
});

describe("Fountain export of what the document holds", () => {
  function documentOf(elements: [ScreenplayElementName, string, Partial<ElementStyles>?, string[]?][]): LexicalEditor {
    const { editor } = editorWithErrors();
    editor.update(
      () => {
        const page = $page(1);
        for (const [type, text, styles, notes] of elements) {
          const element = $createScreenplayElementNode(type);
          if (text !== "") element.append($createTextNode(text));
          if (styles) element.setStyle(styles);
          for (const [at, note] of (notes ?? []).entries()) element.addNote({ id: String(at + 1), text: note });
          page.append(element);
        }
        $setPages(page);
      },
      { discrete: true },
    );
    return editor;
  }

  it("writes no element for an empty one: a document of nothing but sections exports its title page alone", () => {
    const editor = importText("# ACT ONE\n\n## Scene one\n\n= Synopsis");
    expect(exported(editor)).toBe(titlePageLines(newScriptSettings()).join("\n"));
    expect(body(exported(documentOf([["scene", "INT. A"], ["action", ""], ["action", "B."], ["action", ""]])))).toBe("INT. A\n\nB.");
  });

  it("writes the notes of an empty element, and notes whose lines are blank", () => {
    const editor = documentOf([
      ["action", "", {}, ["only a note"]],
      ["scene", "INT. A", { sceneNumber: "4" }, ["one", "two\n\nlines"]],
      ["transition", "CUT TO:", {}, ["why"]],
      ["character", "BOB", {}, ["speaker"]],
      ["dialogue", "Hi.", { lyric: true }],
    ]);
    expect(body(exported(editor))).toBe("\\ [[only a note]]\n\nINT. A [[one]] [[two\n  \nlines]] #4#\n\nCUT TO: [[why]]\n\nBOB [[speaker]]\n~Hi.");
    const again = importText(exported(editor));
    expect(full(again)).toEqual(["action: [[only a note]]", "scene{#4}:INT. A [[one]] [[two\n\nlines]]", "transition:CUT TO: [[why]]", "character:BOB [[speaker]]", "dialogue{lyric}:Hi."]);
  });
});

describe("Fountain title page", () => {
  const FILE = [
    "Title:",
    "    _**NIGHT FERRY**_",
    "Credit: Written by",
    "Authors: Ines Varga",
    "Source: Story by Ola Brandt",
    "Draft date: 12 May",
    "Contact:",
    "    14 Quay Road",
    "    Harwich",
    "    Essex",
    "    ines@example.org",
    "    +44 1255 000000",
    "",
    "INT. FERRY",
  ];

  it("reads the fields the script's title page holds", () => {
    expect(readTitlePage(FILE)).toEqual({
      title: "NIGHT FERRY",
      boldTitle: true,
      underlineTitle: true,
      byText: "Written by",
      author: "Ines Varga",
      basedOn: true,
      basedText: "Story",
      basedAuthor: "Ola Brandt",
      includeEmail: true,
      email: "ines@example.org",
      includePhone: true,
      phone: "+44 1255 000000",
      includeAddress: true,
      address1: "14 Quay Road",
      address2: "Harwich, Essex",
    });
    expect(readTitlePage(["Title: Plain", "", "x"])).toEqual({ title: "Plain", boldTitle: false, underlineTitle: false });
    expect(readTitlePage(["FADE IN:", "", "x"])).toBeNull();
    expect(readTitlePage(["Draft date: 1 May", "", "x"])).toBeNull();
  });

  it("writes what the script holds and reads it back the same", () => {
    const settings = newScriptSettings();
    Object.assign(settings.titlePage, readTitlePage(FILE));
    const lines = titlePageLines(settings);
    expect(lines).toEqual([
      "Title: _**NIGHT FERRY**_",
      "Credit: Written by",
      "Author: Ines Varga",
      "Source: Story by Ola Brandt",
      "Contact:",
      "    14 Quay Road",
      "    Harwich, Essex",
      "    ines@example.org",
      "    +44 1255 000000",
      "\n",
    ]);
    expect(withImportedTitlePage(newScriptSettings(), readTitlePage(fountainLines(lines.join("\n")))!).titlePage).toEqual(settings.titlePage);
  });
});
