import { $createLineBreakNode, $createTextNode, $getRoot } from "lexical";
import { describe, expect, it } from "vitest";
import { $createDualDialogueNode } from "../document/dual-dialogue-node";
import { elementJSONWithChildren } from "../document/dual-dialogue";
import { $createPageBreakNode } from "../document/page-break-node";
import { $createPageNode, type PageNode } from "../document/page-node";
import { $createScreenplayElementNode, type ScreenplayElementNode } from "../document/screenplay-element-node";
import { $element, $page, $setPages } from "../document/test-editor";
import { newScriptSettings } from "../records/script-settings";
import { emphasisRuns } from "./fountain-emphasis";
import { elementToFountain, exportFountain, titlePageLines, type FountainChild } from "./fountain-export";
import { importFountain } from "./fountain-import";
import { editorWithErrors, outline, setDocument } from "./test-kit";

/** Imports the text into a document of one empty action element and lists the result. */
function imported(text: string): string[] {
  const { editor, errors } = editorWithErrors();
  const key = setDocument(editor, [["action", ""]]);
  editor.update(() => importFountain(text.split("\n"), key), { discrete: true });
  expect(errors).toEqual([]);
  return outline(editor);
}

describe("importFountain: classification", () => {
  it.each<[string, string, string[]]>([
    ["title page block skipped", "Title: Big\nAuthor: Me\nDraft date: 1/2/2024\n\nEXT. PARK - DAY", ["scene:EXT. PARK - DAY"]],
    ["FADE IN: is not a title page", "FADE IN:\n\nINT. HOUSE - DAY", ["action:FADE IN:", "scene:INT. HOUSE - DAY"]],
    ["fade in: in any case", "fade in:\n\nx", ["action:fade in:", "action:x"]],
    ["colon on the first line and no blank line: all dropped", "Title: Big\nAuthor: Me", ["action:"]],
    ["INT. and i/e prefixes", "\nINT. HOUSE - DAY\n\ni/e car - night", ["scene:INT. HOUSE - DAY", "scene:i/e car - night"]],
    ["INTERIOR followed by text is a cue", "\nINTERIOR\nIt is dark.", ["character:INTERIOR", "dialogue:It is dark."]],
    ["INTERIOR alone is an action", "\nINTERIOR\n", ["action:INTERIOR"]],
    [
      "cue, parenthetical, speech, second line",
      "\nBOB\n(quietly)\nHello.\nSecond line.",
      ["character:BOB", "parenthetical:(quietly)", "dialogue:Hello.<br>Second line."],
    ],
    ["parenthetical after a speech", "\nBOB\nHello.\n(beat)", ["character:BOB", "dialogue:Hello.", "parenthetical:(beat)"]],
    ["transition between blank lines", "\nCUT TO:\n\nINT. CAR", ["transition:CUT TO:", "scene:INT. CAR"]],
    ["capitals ending in TO: followed by text is a cue", "\nCUT TO:\nyes", ["character:CUT TO:", "dialogue:yes"]],
    ["forced transition keeps its space", "\n> THE END", ["transition: THE END"]],
    ["centred text is trimmed inside its brackets", "\n> THE END <", ["custom:THE END"]],
    ["a tilde line is a lyric", "~lyrics here", ["action:lyrics here"]],
    ["forced scene, action and cue", ".the park\n\n!INT. is a word\n\n@McCLANE\nYippee.", ["scene:the park", "action:INT. is a word", "character:McCLANE", "dialogue:Yippee."]],
    ["a dot before a word forces a scene, an ellipsis does not", ".flashback\n\n...", ["scene:flashback", "action:..."]],
    ["page breaks drop their text", "a\n\n===\n\n=== end of act one\n\nb", ["action:a", "page_break", "page_break", "action:b"]],
  ])("%s", (_name, text, expected) => {
    expect(imported(text)).toEqual(expected);
  });

  it("centres custom elements from the markup and marks lyrics", () => {
    const { editor } = editorWithErrors();
    const key = setDocument(editor, [["action", ""]]);
    editor.update(() => importFountain(["> THE END <", "", "~la la"], key), { discrete: true });
    const aligns = editor.getEditorState().read(() =>
      ($getRoot().getFirstChild() as never as { getChildren(): { getStyles(): Record<string, unknown> }[] })
        .getChildren()
        .map((node) => [node.getStyles().align, node.getStyles().marginLeft, node.getStyles().topMargin, node.getStyles().lyric]),
    );
    expect(aligns).toEqual([
      ["center", 0, 1, undefined],
      [undefined, undefined, 1, true],
    ]);
  });

  it("reads carriage return line ends exactly as line feeds", () => {
    const text = "Title: X\n\nEXT. ROAD - DAY\n\nCars pass.\n\nANNA\n(low)\nGo.\n\nSMASH CUT TO:\n\n> THE END <\n";
    expect(imported(text.replace(/\n/g, "\r\n"))).toEqual(imported(text));
    expect(imported(text.replace(/\n/g, "\r\n"))).toContain("transition:SMASH CUT TO:");
  });
});

describe("importFountain: insertion", () => {
  it("replaces an empty insertion element and keeps one with text", () => {
    const { editor } = editorWithErrors();
    const key = setDocument(editor, [["scene", "INT. A"], ["action", "Kept."], ["action", "After."]], 1);
    editor.update(() => importFountain(["New one."], key), { discrete: true });
    expect(outline(editor)).toEqual(["scene:INT. A", "action:Kept.", "action:New one.", "action:After."]);
  });

  it.each([
    ["all blank lines", ["", "  ", "\t", "\r"]],
    ["only a title page", ["Title: X", "Credit: by"]],
    ["an empty file", [""]],
  ])("keeps the insertion node when the file gives nothing: %s", (_name, lines) => {
    const { editor } = editorWithErrors();
    const key = setDocument(editor, [["action", ""]]);
    editor.update(() => importFountain(lines, key), { discrete: true });
    expect(outline(editor)).toEqual(["action:"]);
  });

  it("refuses a vanished insertion node in one discarded update", () => {
    const { editor, errors } = editorWithErrors();
    setDocument(editor, [["action", "Only."]]);
    editor.update(() => importFountain(["New."], "no-such-key"), { discrete: true });
    expect(errors).toHaveLength(1);
    expect(outline(editor)).toEqual(["action:Only."]);
  });

  it("takes binary noise and enormous lines as text without failing", () => {
    const noise = String.fromCharCode(...Array.from({ length: 600 }, (_, i) => (i * 7919) % 0xd800));
    const long = "word ".repeat(100_000);
    const result = imported(`${noise}\n\n${long}`);
    expect(result.length).toBeGreaterThan(0);
    expect(result.at(-1)).toBe(`action:${long.trim()}`);
  });

  it("takes a line of 200,000 emphasis runs", () => {
    const { editor, errors } = editorWithErrors();
    const key = setDocument(editor, [["action", ""]]);
    editor.update(() => importFountain(["a *b* ".repeat(100_000)], key), { discrete: true });
    expect(errors).toEqual([]);
    const runs = editor.getEditorState().read(() => ($getRoot().getFirstChild() as PageNode).getFirstChild() as ScreenplayElementNode);
    expect(editor.getEditorState().read(() => [runs.getChildrenSize(), runs.getLastChild()?.getTextContent()])).toEqual([200_000, "b"]);
  });
});

describe("importFountain: emphasis", () => {
  it.each<[string, [string, number][]]>([
    ["**bold** plain *it* _under_", [["bold", 1], [" plain ", 0], ["it", 2], [" ", 0], ["under", 8]]],
    ["***both*** x", [["both", 3], [" x", 0]]],
    ["\\*not italic\\*", [["*not italic*", 0]]],
    ["\\**x*", [["*", 0], ["x", 2]]],
    ["**open to the end", [["**open to the end", 0]]],
    ["closed_ never opened", [["closed_ never opened", 0]]],
    ["back\\slash", [["backslash", 0]]],
    ["a \\\\ b\\", [["a \\ b", 0]]],
    ["**", [["**", 0]]],
    ["****", [["****", 0]]],
    ["", []],
  ])("%j", (text, runs) => {
    expect(emphasisRuns(text).map((run) => [run.text, run.format])).toEqual(runs);
  });

  it("gives one text node per stretch of equal formats", () => {
    expect(imported("A **bold** move")).toEqual(["action:A [1:bold] move"]);
  });
});

describe("importFountain: dual dialogue", () => {
  it("packs a '^' cue and the speech before it into one block", () => {
    const text = "\nALICE\nHi.\n\nBOB ^\n(smiling)\nHello.\n\nThey laugh.";
    expect(imported(text)).toEqual([
      "dual_dialogue:character=ALICE|dialogue=Hi.|character=BOB|parenthetical=(smiling)|dialogue=Hello.",
      "action:They laugh.",
    ]);
  });

  it("leaves a '^' cue without a speech before it an ordinary cue", () => {
    expect(imported("\nThey sit.\n\nBOB ^\nHello.")).toEqual(["action:They sit.", "character:BOB", "dialogue:Hello."]);
  });
});

describe("elementToFountain", () => {
  const plain = (text: string): FountainChild[] => [{ type: "text", text, format: 0 }];
  it.each<[string, string, FountainChild[], Record<string, unknown> | undefined, string]>([
    ["scene", "EXT. PARK - DAY", plain("EXT. PARK - DAY"), undefined, "\nEXT. PARK - DAY"],
    ["scene", "The park", plain("The park"), undefined, "\n.The park"],
    ["action", "Interior of a car.", plain("Interior of a car."), undefined, "\n!Interior of a car."],
    ["transition", "CUT TO:", plain("CUT TO:"), undefined, "\nCUT TO:"],
    ["transition", "cut to:", plain("cut to:"), undefined, "\n>cut to:"],
    ["transition", "Fade out.", plain("Fade out."), undefined, "\n>Fade out."],
    ["parenthetical", "quietly", plain("quietly"), undefined, "(quietly)"],
    ["parenthetical", "(beat)", plain("(beat)"), undefined, "(beat)"],
    ["character", "BOB (on the radio)", plain("BOB (on the radio)"), undefined, "\nBOB (on the radio)"],
    ["character", "McDUCK", plain("McDUCK"), undefined, "\n@McDUCK"],
    ["shot", "close on the door", plain("close on the door"), undefined, "\nclose on the door"],
    ["custom", "THE END", plain("THE END"), { align: "center" }, "\n>THE END<"],
    ["custom", "THE END", plain("THE END"), { align: "left" }, "\nTHE END"],
    [
      "dialogue",
      "Hi there x",
      [
        { type: "text", text: "Hi", format: 1 },
        { type: "text", text: " there", format: 4 },
        { type: "text", text: "x", format: 10 },
      ],
      undefined,
      "**Hi** there*_x_*",
    ],
    [
      "action",
      "a\nb",
      [{ type: "text", text: "a", format: 2 }, { type: "linebreak" }, { type: "text", text: "b", format: 2 }],
      undefined,
      "\n*a*\n*b*",
    ],
  ])("%s %j", (element, text, children, styles, expected) => {
    expect(elementToFountain(element, text, children, styles)).toBe(expected);
  });
});

describe("titlePageLines", () => {
  it("writes the default title bold and underlined", () => {
    expect(titlePageLines(newScriptSettings())).toEqual(["Title: _**Untitled**_", "Credit: by", "Author: John Doe", "\n"]);
  });

  it("writes the source and the contact lines that are asked for", () => {
    const settings = newScriptSettings();
    Object.assign(settings.titlePage, {
      title: "Dune",
      boldTitle: false,
      underlineTitle: false,
      basedOn: true,
      basedText: "the novel",
      basedAuthor: "F. H.",
      includeAddress: true,
      includeEmail: true,
      email: "a@b.c",
    });
    expect(titlePageLines(settings)).toEqual([
      "Title: Dune",
      "Credit: by",
      "Author: John Doe",
      "Source: the novel by F. H.",
      "Contact:",
      "    a@b.c",
      "\n",
    ]);
  });
});

describe("exportFountain", () => {
  it("rejoins split speech, keeps speeches apart across a page break and spaces the title page", () => {
    const { editor } = editorWithErrors();
    editor.update(
      () => {
        const pre = $element("dialogue", "Hello. ");
        pre.setStyle({ isSplit: true, split: "pre" });
        const post = $element("dialogue", "World.");
        post.setStyle({ isSplit: true, split: "post" });
        $setPages(
          $page(1, ["character", "Ann"]).append(pre),
          $createPageNode(2).append(post, $createPageBreakNode(), $element("dialogue", "Again."), $element("action", "Long ")),
          $createPageNode(3).append($element("action", "action.").setStyle({ isSplit: true, split: "post" }), $element("action", "Next.")),
        );
      },
      { discrete: true },
    );
    expect(exportFountain(editor, newScriptSettings())).toBe(
      "Title: _**Untitled**_\nCredit: by\nAuthor: John Doe\n\n\n\n@Ann\nHello. World.\n\n===\nAgain.\n\nLong action.\n\nNext.",
    );
  });

  it("writes a dual dialogue with '^' on its second cue and line breaks inside elements", () => {
    const { editor } = editorWithErrors();
    editor.update(
      () => {
        const speech = $createScreenplayElementNode("dialogue").append($createTextNode("One"), $createLineBreakNode(), $createTextNode("two").setFormat(1));
        const elements = [$element("character", "Ann"), speech, $element("character", "Bo"), $element("dialogue", "Yes.")];
        const block = $createDualDialogueNode(5, [], elements.map(elementJSONWithChildren));
        $setPages($createPageNode(1).append(block, $element("dialogue", "Joined.")));
      },
      { discrete: true },
    );
    const text = exportFountain(editor, newScriptSettings());
    expect(text.split("\n\n\n\n")[1]).toBe("@Ann\nOne\n**two**\n\n@Bo ^\nYes.Joined.");
  });

  it("writes a dual dialogue cut over two pages once, whole", () => {
    const { editor } = editorWithErrors();
    editor.update(
      () => {
        const json = (element: string, text: string, split?: "pre" | "post") => {
          const entry = elementJSONWithChildren($element(element as "character", text));
          if (split) entry.styles = { ...entry.styles, isSplit: true, split };
          if (text === "") entry.children = [];
          return entry;
        };
        const first = $createDualDialogueNode(5, [], [json("character", "Ann"), json("dialogue", "One two ", "pre"), json("character", "Bo"), json("dialogue", "Yes.")]);
        const rest = $createDualDialogueNode(5, [], [json("character", "Ann", "post"), json("dialogue", "three."), json("character", "", "post"), json("dialogue", "", "post")]);
        $setPages($createPageNode(1).append(first), $createPageNode(2).append(rest, $element("action", "Then.")));
      },
      { discrete: true },
    );
    expect(exportFountain(editor, newScriptSettings()).split("\n\n\n\n")[1]).toBe("@Ann\nOne two three.\n\n@Bo ^\nYes.\n\nThen.");
  });

  it("reads back what it writes, element type by element type", () => {
    const { editor } = editorWithErrors();
    editor.update(
      () => {
        const centred = $element("custom", "THE END");
        centred.setStyle({ align: "center" });
        const elements = [$element("character", "Ann"), $element("dialogue", "Hi."), $element("character", "Bo"), $element("dialogue", "Yo.")];
        const block = $createDualDialogueNode(5, [], elements.map(elementJSONWithChildren));
        $setPages(
          $page(
            1,
            ["scene", "INT. HOUSE - DAY"],
            ["action", "Rain on the **glass**."],
            ["character", "mia"],
            ["parenthetical", "softly"],
            ["dialogue", "Stay."],
            ["transition", "cut to:"],
            ["shot", "ON THE DOOR"],
            ["action", "It opens."],
            ["action", "CUT TO:"],
            ["character", "voice"],
            ["shot", "the hall"],
            ["custom", "A card."],
          ).append(centred, $createPageBreakNode(), block, $element("scene", "The garden")),
        );
      },
      { discrete: true },
    );
    const text = exportFountain(editor, newScriptSettings());
    expect(imported(text)).toEqual([
      "scene:INT. HOUSE - DAY",
      // Typed asterisks stay text.
      "action:Rain on the **glass**.",
      // Written in the case it was typed in, behind "@" and ">".
      "character:mia",
      "parenthetical:(softly)",
      "dialogue:Stay.",
      "transition:cut to:",
      // Shots and uncentred custom text come back as actions.
      "action:ON THE DOOR",
      "action:It opens.",
      // Forced with "!" and "@": plain, they would read back as a transition and an action.
      "action:CUT TO:",
      "character:voice",
      "action:the hall",
      "action:A card.",
      "custom:THE END",
      "page_break",
      "dual_dialogue:character=Ann|dialogue=Hi.|character=Bo|dialogue=Yo.",
      "scene:The garden",
    ]);
  });
});
