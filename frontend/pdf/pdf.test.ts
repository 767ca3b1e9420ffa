import { createHeadlessEditor } from "@lexical/headless";
import { describe, expect, it } from "vitest";
import { ScreenplayNodes } from "../document";
import { registerPagination } from "../layout/pagination";
import { featureScriptJSON } from "../tests/fixtures/feature-script";
import { newScriptSettings, type ScriptSettings } from "../records/script-settings";
import { buildPdfDocument, pdfTextRun } from "./pdf-document";
import { pdfBytes } from "./export-pdf";
import { parseStyleString, pdfStyles } from "./pdf-styles";
import { doc, dual, el, linebreak, page, PdfFile, testFaces, text, type Word } from "./test-kit";

async function pdf(document: unknown, settings: ScriptSettings = newScriptSettings()): Promise<PdfFile> {
  return new PdfFile(await pdfBytes(document, settings, testFaces()));
}

function settingsWith(edit: (settings: ScriptSettings) => void): ScriptSettings {
  const settings = newScriptSettings();
  edit(settings);
  return settings;
}

function wordOn(words: Word[], pageNumber: number, value: string): Word {
  const found = words.filter((word) => word.page === pageNumber && word.text === value);
  expect(found, `"${value}" on page ${pageNumber}`).toHaveLength(1);
  return found[0];
}

describe("PDF pages", () => {
  it("puts the title page first, the body on page 2 and '2.' on page 3", async () => {
    const file = await pdf(
      doc(page([el("scene", "int. house - day"), el("action", "Rain on the roof.")]), page([el("action", "Second page.")]), page([el("action", "Third.")])),
    );
    const info = file.info();
    expect(info.Pages).toBe("4");
    expect(info["Page size"]).toMatch(/^612 x 792 pts/);
    expect(info.Title).toBe("Untitled");
    expect(info.Author).toBe("John Doe");
    expect(file.lines(1).map((line) => line.trim())).toEqual(["Untitled", "by", "John Doe"]);
    expect(file.lines(2).map((line) => line.trim())).toEqual(["INT. HOUSE - DAY", "Rain on the roof."]);
    expect(file.lines(3).map((line) => line.trim())).toEqual(["2.", "Second page."]);
    expect(file.lines(4).map((line) => line.trim())).toEqual(["3.", "Third."]);
    const words = file.words();
    const two = wordOn(words, 3, "2.");
    expect(two.xMax).toBeCloseTo(612 - 72, 1);
    expect(two.yMin).toBeCloseTo(36, 1);
    // Elements that open a page sit on the top margin; one in the middle keeps its blank line above.
    expect(wordOn(words, 2, "INT.").yMin).toBeCloseTo(72, 1);
    expect(wordOn(words, 2, "Rain").yMin).toBeCloseTo(72 + 12.12890625 + 12, 1);
    expect(wordOn(words, 3, "Second").yMin).toBeCloseTo(72, 1);
  });

  it.each([1, 0.5, 0])("numbers the pages 36 points below the paper's top edge with a %s inch top margin", async (marginTop) => {
    const settings = settingsWith((s) => (s.pages.marginTop = marginTop));
    const file = await pdf(doc(page([el("action", "one")]), page([el("action", "two")]), page([el("action", "three")])), settings);
    const numbers = file.words().filter((word) => /^\d+\.$/.test(word.text));
    expect(numbers.map((word) => [word.page, word.text])).toEqual([
      [3, "2."],
      [4, "3."],
    ]);
    for (const number of numbers) {
      expect(number.xMax).toBeCloseTo(612 - 72, 1);
      expect(number.yMin).toBeCloseTo(36, 1);
    }
  });

  it("embeds the Courier Prime faces that the text uses", async () => {
    const file = await pdf(doc(page([el("action", [text("plain "), text("bold ", 1), text("italic ", 2), text("both", 3)])])));
    expect(file.fonts()).toEqual(
      expect.arrayContaining([
        { name: "CourierPrime-Regular", embedded: true },
        { name: "CourierPrime-Bold", embedded: true },
        { name: "CourierPrime-Italic", embedded: true },
        { name: "CourierPrime-BoldItalic", embedded: true },
      ]),
    );
    expect(file.fonts().every((font) => font.embedded)).toBe(true);
  });

  it.each([
    ["letter", "612 x 792 pts"],
    ["a4", "595.28 x 841.89 pts"],
  ])("prints on %s paper", async (size, expected) => {
    const file = await pdf(doc(page([el("action", "x")])), settingsWith((s) => (s.pages.size = size)));
    expect(file.info()["Page size"]).toMatch(new RegExp(`^${expected.replace(/\./g, "\\.")}`));
  });

  it("yields only the title page for a document without pages, whatever showTitlePage says", async () => {
    const file = await pdf(doc(), settingsWith((s) => (s.titlePage.showTitlePage = false)));
    expect(file.info().Pages).toBe("1");
  });
});

describe("continued speech", () => {
  const speech = (contdCharacter: string) =>
    doc(
      page([el("character", "jane"), el("dialogue", "First half.", { isSplit: true, split: "pre" })], { splitBottom: true }),
      page([el("dialogue", "Second half.", { isSplit: true, split: "post" }), el("action", "She leaves.")], { splitTop: true, contdCharacter }),
    );

  it("ends a page with (MORE) and opens the next with the stored cue and (CONT'D), both at the cue's indent", async () => {
    const file = await pdf(speech("jane"));
    expect(file.lines(2).map((line) => line.trim())).toEqual(["JANE", "First half.", "(MORE)"]);
    expect(file.lines(3).map((line) => line.trim())).toEqual(["2.", "jane (CONT'D)", "Second half.", "She leaves."]);
    const words = file.words();
    const cueIndent = (1.5 + 2.2) * 72;
    expect(wordOn(words, 2, "(MORE)").xMin).toBeCloseTo(cueIndent, 1);
    expect(wordOn(words, 3, "jane").xMin).toBeCloseTo(cueIndent, 1);
    // The continuation follows the CONT'D line directly, without a blank line.
    expect(wordOn(words, 3, "Second").yMin - wordOn(words, 3, "jane").yMin).toBeCloseTo(12.12890625, 2);
  });

  it.each([
    ["JANE (CONT'D)", "JANE (CONT'D)"],
    // Typed with a typographic apostrophe or in small letters, it is not doubled.
    ["JANE (CONT\u2019D)", "JANE (CONT\u2019D)"],
    ["jane (cont'd)", "jane (cont'd)"],
    ["", "(CONT'D)"],
  ])("prints the stored cue %j as %j", async (stored, printed) => {
    const file = await pdf(speech(stored));
    expect(file.lines(3)[1].trim()).toBe(printed);
  });
});

describe("a script laid out by the page flow", () => {
  it("gives one PDF page per document page, with (MORE) and (CONT'D) exactly where the page flags are", async () => {
    const settings = newScriptSettings();
    const editor = createHeadlessEditor({ nodes: [...ScreenplayNodes], onError: (error) => { throw error; } });
    editor.setEditorState(editor.parseEditorState(JSON.stringify(featureScriptJSON({ elements: 600 }))));
    registerPagination(editor, () => ({ pages: settings.pages, elements: settings.elements }));
    editor.update(() => {}, { discrete: true });
    const pages = editor.getEditorState().toJSON().root.children as unknown as { splitTop: boolean; splitBottom: boolean; contdCharacter: string }[];
    expect(pages.some((p) => p.splitTop) && pages.some((p) => p.splitBottom)).toBe(true);

    const file = await pdf(editor.getEditorState().toJSON(), settings);
    expect(Number(file.info().Pages)).toBe(pages.length + 1);
    const printed = file.pages().slice(1);
    pages.forEach((flags, index) => {
      const lines = printed[index].split("\n").map((line) => line.trim()).filter((line) => line !== "");
      const body = index === 0 ? lines : lines.slice(1);
      expect(body.at(-1) === "(MORE)", `page ${index + 1} ends with (MORE)`).toBe(flags.splitBottom);
      expect(body[0] === `${flags.contdCharacter} (CONT'D)`, `page ${index + 1} opens with (CONT'D)`).toBe(flags.splitTop);
    });
  });
});

describe("a dual dialogue taller than a page", () => {
  it("prints its pieces on the pages the page flow gave them, (MORE) and (CONT'D) in the column that goes on", async () => {
    const settings = newScriptSettings();
    const editor = createHeadlessEditor({ nodes: [...ScreenplayNodes], onError: (error) => { throw error; } });
    registerPagination(editor, () => ({ pages: settings.pages, elements: settings.elements }));
    const left = "abcdefg ".repeat(300).trim();
    editor.setEditorState(
      editor.parseEditorState(
        // Stored as the view measures it: ANNA's 100 lines, her cue and the blank line above.
        JSON.stringify(doc(page([{ ...dual(el("character", "ANNA"), el("dialogue", left), el("character", "BEN"), el("dialogue", "Short.")), lines: 102 }, el("action", "After.")]))),
      ),
    );
    editor.update(() => {}, { discrete: true });
    const document = editor.getEditorState().toJSON();
    expect(document.root.children).toHaveLength(2);

    const file = await pdf(document, settings);
    expect(Number(file.info().Pages)).toBe(3);
    const [first, second] = [file.lines(2), file.lines(3)].map((lines) => lines.map((line) => line.trim()));
    expect(first[0].split(/\s+/)).toEqual(["ANNA", "BEN"]);
    expect(first.at(-1)).toBe("(MORE)");
    expect(second[1]).toBe("ANNA (CONT'D)");
    expect(second.at(-1)).toBe("After.");
    const words = [...first, ...second].join(" ").split(/\s+/);
    expect(words.filter((word) => word === "abcdefg")).toHaveLength(300);
  });
});

describe("lines", () => {
  it("wraps where the page flow wraps: a word carried across runs, a long word cut at the line, swallowed spaces", async () => {
    const x = "x".repeat(50);
    const file = await pdf(
      doc(
        page([
          el("action", `${x} abc/def/ghi/jkl`),
          el("action", [text(`${x} ab`), text("cdefghij", 1), text(" more   "), text("  end", 2)]),
          el("action", `${"y".repeat(65)} z`),
          el("dialogue", [text("Short."), linebreak, text("A speech that runs on over the line.")]),
        ]),
      ),
    );
    expect(file.lines(2).map((line) => line.trim())).toEqual([
      `${x} abc/def/`,
      "ghi/jkl",
      x,
      "abcdefghij more     end",
      "y".repeat(60),
      "yyyyy z",
      "Short.",
      "A speech that runs on over the",
      "line.",
    ]);
  });
});

describe("line ends", () => {
  it("keeps every line its own where a line ends before a break, an empty line, an opening bracket or a word it could join", async () => {
    const x = "x".repeat(57);
    const file = await pdf(
      doc(
        page([
          el("action", [text("one "), linebreak, linebreak, text("three "), linebreak, text("four")]),
          el("action", `${x} ( next line`),
          el("action", `${x}ab${"c".repeat(10)}`),
          el("transition", [text("cut to:   "), linebreak, text("black")]),
        ]),
      ),
    );
    expect(file.lines(2).map((line) => line.trim())).toEqual(["one", "three", "four", `${x} (`, "next line", `${x}abc`, "c".repeat(9), "CUT TO:", "BLACK"]);
    const words = file.words();
    expect(wordOn(words, 2, "three").yMin - wordOn(words, 2, "one").yMin).toBeCloseTo(2 * 12.12890625, 2);
    expect(wordOn(words, 2, "four").yMin - wordOn(words, 2, "three").yMin).toBeCloseTo(12.12890625, 2);
    // A right-aligned line that a break ends keeps its trailing spaces in its width.
    expect(wordOn(words, 2, "TO:").xMax).toBeCloseTo(612 - 72 - 3 * 7.1953125, 1);
    expect(wordOn(words, 2, "BLACK").xMax).toBeCloseTo(612 - 72, 1);
  });
});

describe("title page", () => {
  it("places a two-line contact block 24 points above the bottom margin line", async () => {
    const settings = settingsWith((s) =>
      Object.assign(s.titlePage, { includeAddress: true, address1: "12 Main Street", address2: "x", includePhone: true, phone: "5551234567" }),
    );
    const file = await pdf(doc(page([el("action", "Body.")])), settings);
    const words = file.words();
    expect(wordOn(words, 1, "12").yMin).toBeCloseTo(696, 1);
    expect(wordOn(words, 1, "12").xMin).toBeCloseTo(108, 1);
    expect(wordOn(words, 1, "5551234567").yMin).toBeCloseTo(696 + 12.12890625, 1);
    expect(words.some((word) => word.page === 1 && word.text === "x")).toBe(false);
    expect(file.lines(2).map((line) => line.trim())).toEqual(["Body."]);
  });

  it.each(["letter", "a4"])("keeps a four-line contact block on the title page of %s paper without a bottom margin", async (size) => {
    const settings = settingsWith((s) => {
      s.pages.size = size;
      s.pages.marginBottom = 0;
      Object.assign(s.titlePage, {
        includeAddress: true,
        address1: "12 Main Street",
        address2: "Springfield",
        includePhone: true,
        phone: "5551234567",
        includeEmail: true,
        email: "me@example.com",
      });
    });
    const file = await pdf(doc(page([el("action", "Body.")])), settings);
    expect(file.info().Pages).toBe("2");
    expect(file.lines(1).slice(-4).map((line) => line.trim())).toEqual(["12 Main Street", "Springfield", "5551234567", "me@example.com"]);
    expect(file.lines(2).map((line) => line.trim())).toEqual(["Body."]);
  });

  it("aligns the contact block to the right page margin when asked", async () => {
    const settings = settingsWith((s) => Object.assign(s.titlePage, { includeEmail: true, email: "me@example.com", footerAlign: "right" }));
    const words = (await pdf(doc(page([el("action", "Body.")])), settings)).words();
    expect(wordOn(words, 1, "me@example.com").xMax).toBeCloseTo(612 - 72, 1);
  });

  it("writes the title plain or bold and underlined, and the source line without ' by' when it has no author", async () => {
    const plain = settingsWith((s) => Object.assign(s.titlePage, { boldTitle: false, underlineTitle: false, basedOn: true, basedText: "A novel" }));
    const titlePage = buildPdfDocument(doc(), plain).pages[0];
    expect(titlePage.texts.map((row) => row.items.map((item) => [item.text, item.face]))).toEqual([[["Untitled", 0]], [["by", 0]], [["John ", 0], ["Doe", 0]], [["A ", 0], ["novel", 0]]]);
    expect(titlePage.strokes).toEqual([]);
    // The empty source author still takes its line: the page ends 12 points lower.
    const words = (await pdf(doc(), plain)).words();
    expect(wordOn(words, 1, "novel").yMin).toBeCloseTo(312 + 3 * 12.12890625 + 24 + 12 + 36, 1);
    const styled = buildPdfDocument(doc(), newScriptSettings()).pages[0];
    expect(styled.texts[0].items[0]).toMatchObject({ text: "Untitled", face: 1 });
    // One underline under the whole title, below its baseline.
    expect(styled.strokes).toHaveLength(1);
    expect(styled.strokes[0].x).toBeCloseTo(324 - 4 * 7.1953125, 5);
    expect(styled.strokes[0].width).toBeCloseTo(8 * 7.1953125, 5);
    expect(styled.strokes[0].y).toBeGreaterThan(312 + 9.375);
  });
});

describe("scene numbers and dual dialogue", () => {
  it("numbers headings across pages on both sides", async () => {
    const settings = settingsWith((s) => (s.showSceneNumbers = true));
    const file = await pdf(doc(page([el("scene", "INT. A"), el("action", "x"), el("scene", "EXT. B")]), page([el("scene", "INT. C")])), settings);
    expect(file.lines(2).map((line) => line.trim().split(/\s+/))).toEqual([["1", "INT.", "A", "1"], ["x"], ["2", "EXT.", "B", "2"]]);
    expect(file.lines(3).map((line) => line.trim().split(/\s+/))).toEqual([["2."], ["3", "INT.", "C", "3"]]);
    const numbers = file.words().filter((word) => word.page === 3 && word.text === "3");
    // Halfway between the paper's edge and the heading, and flush with the text area's right edge.
    expect(numbers.map((word) => [Math.round(word.xMin * 10) / 10, Math.round(word.xMax * 10) / 10])).toEqual([
      [54, 54 + 7.2],
      [540 - 7.2, 540],
    ]);
  });

  it("carries no numbers when they are off", async () => {
    const file = await pdf(doc(page([el("scene", "INT. A")])));
    expect(file.lines(2).map((line) => line.trim())).toEqual(["INT. A"]);
  });

  it("prints two equal columns 15 points apart with centred cues and indented parentheticals", async () => {
    const file = await pdf(
      doc(page([el("action", "Before."), dual(el("character", "ann"), el("dialogue", "Yes."), el("character", "bo"), el("parenthetical", "(low)"), el("dialogue", "No."))])),
    );
    const words = file.words();
    const column = (432 - 15) / 2;
    const centre = (word: Word) => (word.xMin + word.xMax) / 2;
    expect(centre(wordOn(words, 2, "ANN"))).toBeCloseTo(108 + column / 2, 1);
    expect(centre(wordOn(words, 2, "BO"))).toBeCloseTo(108 + column + 15 + column / 2, 1);
    expect(wordOn(words, 2, "Yes.").xMin).toBeCloseTo(108, 1);
    expect(wordOn(words, 2, "(low)").xMin).toBeCloseTo(108 + column + 15 + 36, 1);
    expect(wordOn(words, 2, "ANN").yMin).toBeCloseTo(wordOn(words, 2, "BO").yMin, 3);
  });
});

describe("page description", () => {
  const settings = newScriptSettings();

  it("names the element styles from the script's element margins", () => {
    const styles = pdfStyles(settings);
    expect(styles.character).toEqual({ margin: [158.4, 12, 0, 0], alignment: "left" });
    expect(styles.character_top).toEqual({ margin: [158.4, 0, 0, 0], alignment: "left" });
    expect(styles.dialogue).toEqual({ margin: [72, 0, 108, 0], alignment: "left" });
    expect(styles.transition.alignment).toBe("right");
    expect(styles.contd_character.margin).toEqual([158.4, 0, 0, 0]);
    expect(styles.scene_num_left.margin).toEqual([-54, 0, 0, 0]);
    expect(Object.keys(styles)).not.toContain("custom");
  });

  it("opens every page after the first with a break and a top style; a custom element keeps its own space", () => {
    const built = buildPdfDocument(
      doc(
        page([el("action", "a"), el("action", "b")]),
        page([el("custom", "c", { align: "right", marginLeft: 1, marginRight: 0.5, topMargin: 1 }), el("action", "d")]),
        page([{ type: "page_break", lines: 2 }]),
      ),
      settings,
    );
    const rows = built.pages.slice(1).map((printed) => printed.texts.filter((row) => row.y > 36).map((row) => [row.y, row.items[0].x, row.items[0].text]));
    expect(rows).toEqual([
      [
        [72, 108, "a"],
        [72 + 12.12890625 + 12, 108, "b"],
      ],
      [
        [72 + 12, 612 - 72 - 36 - 7.1953125, "c"],
        [72 + 12 + 12.12890625 + 12, 108, "d"],
      ],
      [],
    ]);
  });

  it("fails on a dual dialogue whose entries have no column", () => {
    expect(() => buildPdfDocument(doc(page([dual(el("dialogue", "x"), el("character", "A"))])), settings)).toThrow();
    expect(() => buildPdfDocument(doc(page([dual(el("character", "A"), el("character", "B"), el("character", "C"))])), settings)).toThrow();
  });

  it.each<[string, Record<string, unknown>, number]>([
    ["a page break", { type: "page_break", lines: 2 }, 0],
    ["a node of an unknown type", { type: "widget" }, 0],
    ["an empty element", el("action", ""), 12],
  ])("gives %s in the middle of a page no height, only its space above", async (_name, node, above) => {
    const file = await pdf(doc(page([el("action", "one"), node, el("action", "two")])));
    const words = file.words();
    expect(wordOn(words, 2, "two").yMin - wordOn(words, 2, "one").yMin).toBeCloseTo(12.12890625 + above + 12, 2);
  });

  it("keeps line breaks as breaks, two in a row leaving an empty line", async () => {
    const file = await pdf(doc(page([el("action", [text("one"), linebreak, linebreak, text("three")])])));
    const words = file.words();
    expect(wordOn(words, 2, "three").yMin - wordOn(words, 2, "one").yMin).toBeCloseTo(2 * 12.12890625, 2);
  });
});

describe("pdfTextRun", () => {
  it.each<[string, Record<string, unknown>, string, Record<string, unknown>]>([
    ["underline wins over strikethrough", { text: "x", format: 12, style: "" }, "action", { text: "x", bold: false, italics: false, decoration: "underline" }],
    ["strikethrough alone", { text: "x", format: 4, style: "" }, "action", { text: "x", bold: false, italics: false, decoration: "lineThrough" }],
    ["highlight bit without colours", { text: "x", format: 128, style: "" }, "action", { text: "x", bold: false, italics: false }],
    [
      "highlight colours from the style",
      { text: "x", format: 0, style: "background-color: #BE7C4D;color: #FFF;" },
      "dialogue",
      { text: "x", bold: false, italics: false, background: "#BE7C4D", color: "#FFF" },
    ],
    ["a cue in capitals", { text: "mia", format: 3, style: "" }, "character", { text: "MIA", bold: true, italics: true }],
    ["dialogue keeps its case", { text: "mia", format: 16, style: "" }, "dialogue", { text: "mia", bold: false, italics: false }],
  ])("%s", (_name, node, element, run) => {
    expect(pdfTextRun({ type: "text", ...node }, element)).toEqual(run);
  });
});

describe("parseStyleString", () => {
  it.each<[string, Record<string, string>]>([
    ["background-color: #BE7C4D;color: #FFF;", { "background-color": "#BE7C4D", color: "#FFF" }],
    [" color : red ; ; color: blue", { color: "blue" }],
    ["", {}],
    ["  ;  ", {}],
  ])("%j", (css, properties) => {
    expect(parseStyleString(css)).toEqual(properties);
  });
});

describe("a heading's own number and lyrics", () => {
  it("prints a heading's own number on both sides in place of the counted one, and counts on", async () => {
    const settings = settingsWith((s) => (s.showSceneNumbers = true));
    const file = await pdf(doc(page([el("scene", "INT. A"), el("scene", "INT. B", { sceneNumber: "1A" }), el("scene", "INT. C")])), settings);
    expect(file.lines(2).map((line) => line.trim().split(/\s+/))).toEqual([
      ["1", "INT.", "A", "1"],
      ["1A", "INT.", "B", "1A"],
      ["3", "INT.", "C", "3"],
    ]);
    const plain = await pdf(doc(page([el("scene", "INT. B", { sceneNumber: "1A" })])));
    expect(plain.lines(2).map((line) => line.trim())).toEqual(["INT. B"]);
  });

  it("prints lyrics in italics", () => {
    const built = buildPdfDocument(doc(page([el("action", [text("final fit "), text("fine", 1)], { lyric: true }), el("action", "final fit")])), newScriptSettings());
    const [lyric, plainLine] = built.pages[1].texts.map((row) => row.items.map((item) => [item.text, item.face]));
    expect(lyric).toEqual([
      ["final fit ", 2],
      ["fine", 3],
    ]);
    expect(plainLine).toEqual([["final fit", 0]]);
  });
});
