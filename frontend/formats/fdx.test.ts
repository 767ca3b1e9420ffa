// @vitest-environment jsdom
import { $getRoot, type LexicalEditor } from "lexical";
import { describe, expect, it } from "vitest";
import { $isScreenplayElementNode } from "../document/screenplay-element-node";
import { isBlankTitlePage, newScriptSettings, withImportedTitlePage, type ScriptSettings } from "../records/script-settings";
import { importFdx } from "./fdx-import";
import { NotFdx, readFdx } from "./fdx-read";
import { exportFdx, xmlText } from "./fdx-write";
import { editorWithErrors, outline, setDocument } from "./test-kit";

const fdx = (content: string, rest = "") =>
  `<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<FinalDraft DocumentType="Script" Template="No" Version="4"><Content>${content}</Content>${rest}</FinalDraft>`;

const p = (type: string, body: string, attributes = "") => `<Paragraph${attributes} Type="${type}">${body}</Paragraph>`;
const t = (text: string, style = "") => `<Text${style === "" ? "" : ` Style="${style}"`}>${text}</Text>`;

/** Imports the text into an empty one-element document; gives the editor and the title page read. */
function imported(text: string): { editor: LexicalEditor; errors: Error[]; titlePage: ReturnType<typeof importFdx> } {
  const { editor, errors } = editorWithErrors();
  const key = setDocument(editor, [["action", ""]]);
  let titlePage: ReturnType<typeof importFdx> = null;
  editor.update(() => (titlePage = importFdx(text, key)), { discrete: true });
  return { editor, errors, titlePage };
}

const sceneNumbers = (editor: LexicalEditor) =>
  editor.getEditorState().read(() =>
    $getRoot()
      .getAllTextNodes()
      .map((text) => text.getParent())
      .filter($isScreenplayElementNode)
      .filter((element) => element.getElement() === "scene")
      .map((element) => element.getStyles().sceneNumber ?? null),
  );

describe("reading a Final Draft file", () => {
  const rows: [string, string, string[]][] = [
    [
      "paragraph types, General and an unknown type as action",
      p("Scene Heading", t("INT. DINER - NIGHT")) +
        p("Action", t("Rain.")) +
        p("Character", t("MAE (V.O.)")) +
        p("Parenthetical", t("(quietly)")) +
        p("Dialogue", t("Coffee.")) +
        p("Transition", t("CUT TO:")) +
        p("Shot", t("CLOSE ON MAE")) +
        p("General", t("Plain.")) +
        p("Cast List", t("MAE - a waitress")),
      [
        "scene:INT. DINER - NIGHT",
        "action:Rain.",
        "character:MAE (V.O.)",
        "parenthetical:(quietly)",
        "dialogue:Coffee.",
        "transition:CUT TO:",
        "shot:CLOSE ON MAE",
        "action:Plain.",
        "action:MAE - a waitress",
      ],
    ],
    [
      "styled runs, combined with +, and unknown style words ignored",
      p("Action", t("Bold ", "Bold") + t("both", "Bold+Italic") + t(" under", "Underline") + t(" out", "Strikeout") + t(" caps", "AllCaps")),
      ["action:[1:Bold ][3:both][8: under][4: out] caps"],
    ],
    ["a line break inside a paragraph", p("Action", t("One\nTwo")), ["action:One<br>Two"]],
    ["entities and CDATA read as text", p("Action", t("Fish &amp; chips &lt;3 &#233;") + t("<![CDATA[<b>raw</b> & more]]>")), ["action:Fish & chips <3 é<b>raw</b> & more"]],
    ["a paragraph that starts a new page", p("Action", t("Before.")) + p("Action", t("After."), ' StartsNewPage="Yes"'), ["action:Before.", "page_break", "action:After."]],
    ["an empty paragraph there only for a break at the end", p("Action", t("Before.")) + p("Action", t(""), ' StartsNewPage="Yes"'), ["action:Before.", "page_break"]],
    [
      "a dual dialogue block",
      `<Paragraph><DualDialogue>${p("Character", t("ANN"))}${p("Dialogue", t("Hi."))}${p("Character", t("BO"))}${p("Dialogue", t("Yo."))}</DualDialogue></Paragraph>`,
      ["dual_dialogue:character=ANN|dialogue=Hi.|character=BO|dialogue=Yo."],
    ],
    [
      "a dual block that is not two speeches stays plain",
      `<Paragraph><DualDialogue>${p("Character", t("ANN"))}${p("Dialogue", t("Hi."))}</DualDialogue></Paragraph>`,
      ["character:ANN", "dialogue:Hi."],
    ],
    ["a General paragraph with its own alignment is set text", p("General", t("THE END"), ' Alignment="Center"'), ["custom:THE END"]],
    ["settings, headers and smart type are ignored", p("Action", t("Only this.")), ["action:Only this."]],
  ];
  it.each(rows)("%s", (_name, content, expected) => {
    const rest = "<ElementSettings Type=\"Action\"><FontSpec Font=\"Courier\"/></ElementSettings><HeaderAndFooter><Header/></HeaderAndFooter><SmartType><Characters><Character>MAE</Character></Characters></SmartType>";
    const { editor, errors } = imported(fdx(content, rest));
    expect(errors).toEqual([]);
    expect(outline(editor).flat()).toEqual(expected);
  });

  it("keeps scene numbers with their headings", () => {
    const { editor } = imported(fdx(p("Scene Heading", t("INT. A"), ' Number="1"') + p("Scene Heading", t("INT. B"), ' Number="I-1-A"') + p("Scene Heading", t("INT. C"))));
    expect(sceneNumbers(editor)).toEqual(["1", "I-1-A", null]);
  });

  it("attaches notes written inside a paragraph and notes kept beside the content by range", () => {
    const inline = p("Action", `<ScriptNote ID="1"><Paragraph><Text>fix this</Text></Paragraph></ScriptNote>${t("First.")}`);
    const ranged = `<ScriptNotes><ScriptNote ID="2" Range="8,12"><Paragraph><Text>and this</Text></Paragraph><Paragraph><Text>twice</Text></Paragraph></ScriptNote></ScriptNotes>`;
    // "First." takes positions 0-6, "Second." starts at 7.
    const { editor } = imported(fdx(inline + p("Action", t("Second.")), ranged));
    expect(outline(editor, { notes: true }).flat()).toEqual(["action:First. [[fix this]]", "action:Second. [[and this\ntwice]]"]);
  });

  it("reads the title page into the fields a script's title page holds", () => {
    const centre = (text: string, style = "") => `<Paragraph Alignment="Center">${t(text, style)}</Paragraph>`;
    const left = (text: string) => `<Paragraph Alignment="Left">${t(text)}</Paragraph>`;
    const page = `<TitlePage><Content>${centre("")}${centre("NIGHT BUS", "Bold+Underline")}${centre("Written by")}${centre("Ada Lane")}${centre("Based on the story Fare by Tom Reed")}${left("12 Elm Street")}${left("Springfield")}${left("ada@example.com")}${left("+1 555 0100")}</Content></TitlePage>`;
    const { titlePage } = imported(fdx(p("Action", t("x")), page));
    expect(titlePage).toEqual({
      title: "NIGHT BUS",
      boldTitle: true,
      underlineTitle: true,
      byText: "Written by",
      author: "Ada Lane",
      basedOn: true,
      basedText: "the story Fare",
      basedAuthor: "Tom Reed",
      includeAddress: true,
      address1: "12 Elm Street",
      address2: "Springfield",
      includeEmail: true,
      email: "ada@example.com",
      includePhone: true,
      phone: "+1 555 0100",
      footerAlign: "left",
    });
  });
});

describe("files the import refuses", () => {
  const rows: [string, string][] = [
    ["a DOCTYPE", `<?xml version="1.0"?><!DOCTYPE FinalDraft><FinalDraft><Content/></FinalDraft>`],
    ["an external entity", `<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]><FinalDraft><Content>${p("Action", t("&e;"))}</Content></FinalDraft>`],
    ["an entity bomb", `<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;">]><FinalDraft><Content>${p("Action", t("&b;"))}</Content></FinalDraft>`],
    ["text that is not XML", "INT. HOUSE - DAY\n\nA Fountain file."],
    ["XML of another kind", `<?xml version="1.0"?><html><body>hi</body></html>`],
    ["XML cut short", fdx(p("Action", t("cut"))).slice(0, 80)],
  ];
  it.each(rows)("%s", (_name, text) => {
    expect(() => readFdx(text)).toThrow(NotFdx);
    const { editor, errors } = imported(text);
    expect(errors.length).toBe(1);
    expect(outline(editor).flat()).toEqual(["action:"]);
  });
});

describe("writing a Final Draft file", () => {
  it("escapes what the writer typed so that it cannot change the file's structure", () => {
    expect(xmlText(`a < b & "c" > d\u0001\uFFFE`)).toBe("a &lt; b &amp; &quot;c&quot; &gt; d");
    const { editor } = imported(fdx(p("Action", t("&lt;/Text&gt;&lt;/Paragraph&gt;&lt;Paragraph Type=&quot;Scene Heading&quot;&gt; &amp;amp;"))));
    const text = exportFdx(editor, newScriptSettings());
    expect(readFdx(text).blocks).toHaveLength(1);
    expect(outline(imported(text).editor).flat()).toEqual(['action:</Text></Paragraph><Paragraph Type="Scene Heading"> &amp;']);
  });

  it("writes XML 1.0 in UTF-8 with the FinalDraft root, paragraphs in order and the title page", () => {
    const { editor } = imported(fdx(p("Scene Heading", t("INT. A"), ' Number="4A"') + p("Action", t("Go.", "Italic"))));
    const settings: ScriptSettings = { ...newScriptSettings(), titlePage: { ...newScriptSettings().titlePage, title: "Café" } };
    const text = exportFdx(editor, settings);
    expect(text.startsWith('<?xml version="1.0" encoding="UTF-8"')).toBe(true);
    const doc = new DOMParser().parseFromString(text, "application/xml");
    expect(doc.documentElement.localName).toBe("FinalDraft");
    expect(doc.documentElement.getAttribute("DocumentType")).toBe("Script");
    const paragraphs = Array.from(doc.querySelectorAll("FinalDraft > Content > Paragraph"));
    expect(paragraphs.map((paragraph) => [paragraph.getAttribute("Type"), paragraph.getAttribute("Number"), paragraph.textContent])).toEqual([
      ["Scene Heading", "4A", "INT. A"],
      ["Action", null, "Go."],
    ]);
    expect(doc.querySelector("Content > Paragraph[Type=Action] > Text")?.getAttribute("Style")).toBe("Italic");
    expect(doc.querySelector("TitlePage")?.textContent).toContain("Café");
  });
});

describe("import, export, import", () => {
  const script = fdx(
    p("Scene Heading", t("INT. DINER - NIGHT"), ' Number="12B"') +
      p("Action", `<ScriptNote><Paragraph><Text>tighten</Text></Paragraph></ScriptNote>${t("Rain ")}${t("hammers", "Bold+Underline")}${t("\nthe glass.")}`) +
      p("Character", t("MAE")) +
      p("Parenthetical", t("(quietly)")) +
      p("Dialogue", t("Coffee. ") + t("Now.", "Italic")) +
      `<Paragraph StartsNewPage="Yes"><DualDialogue>${p("Character", t("ANN"))}${p("Dialogue", t("Hi."))}${p("Character", t("BO"))}${p("Dialogue", t("Yo."))}</DualDialogue></Paragraph>` +
      p("Transition", t("CUT TO:")) +
      p("Shot", t("WIDE")) +
      p("General", t("THE END"), ' Alignment="Center"') +
      p("Action", t("Struck", "Strikeout"), ' StartsNewPage="Yes"') +
      p("Action", t(""), ' StartsNewPage="Yes"'),
    `<TitlePage><Content><Paragraph Alignment="Center">${t("NIGHT BUS", "Bold")}</Paragraph><Paragraph Alignment="Center">${t("by")}</Paragraph><Paragraph Alignment="Center">${t("Ada Lane")}</Paragraph><Paragraph Alignment="Right">${t("ada@example.com")}</Paragraph></Content></TitlePage>`,
  );

  it("gives the same elements, text, formats, notes, scene numbers and title page", () => {
    const first = imported(script);
    const settings = withImportedTitlePage(newScriptSettings(), first.titlePage ?? {});
    expect(settings.titlePage.title).toBe("NIGHT BUS");
    let editor = first.editor;
    for (let cycle = 0; cycle < 2; cycle++) {
      const again = imported(exportFdx(editor, settings));
      expect(again.errors).toEqual([]);
      expect(outline(again.editor, { notes: true })).toEqual(outline(first.editor, { notes: true }));
      expect(sceneNumbers(again.editor)).toEqual(["12B"]);
      expect(withImportedTitlePage(newScriptSettings(), again.titlePage ?? {}).titlePage).toEqual(settings.titlePage);
      editor = again.editor;
    }
  });
});

describe("the title page an import fills", () => {
  it("fills a blank title page and keeps one the writer has filled in", () => {
    const blank = newScriptSettings();
    expect(isBlankTitlePage(blank.titlePage)).toBe(true);
    const filled = withImportedTitlePage(blank, { title: "NIGHT BUS", author: "Ada Lane" });
    expect([filled.titlePage.title, filled.titlePage.author, filled.titlePage.byText]).toEqual(["NIGHT BUS", "Ada Lane", "by"]);
    expect(withImportedTitlePage(filled, { title: "OTHER" })).toBe(filled);
  });
});
