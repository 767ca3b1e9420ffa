// Scripts the PDF is checked and timed on: the generated feature script, a few
// shapes real scripts take (talky, dense action, emphasis, dual dialogue and
// numbered scenes), and hand-made pages that hold every case the printed page
// knows. Each is laid out by the page flow where the page flow would lay it out.
import { createHeadlessEditor } from "@lexical/headless";
import { ScreenplayNodes } from "../document";
import { registerPagination } from "../layout/pagination";
import { newScriptSettings, type ScriptSettings } from "../records/script-settings";
import { featureElementJSON, featureScriptElements, featureScriptJSON, seededRandom, type FeatureElement } from "../tests/fixtures/feature-script";
import { doc, dual, el, linebreak, page, text } from "./test-kit";

type Json = Record<string, unknown>;

export interface PdfFixture {
  name: string;
  document: unknown;
  settings: ScriptSettings;
}

/** The stored document laid out by the page flow under the settings, as opening it does. */
export function laidOut(stored: unknown, settings: ScriptSettings): unknown {
  const editor = createHeadlessEditor({
    nodes: [...ScreenplayNodes],
    onError: (error) => {
      throw error;
    },
  });
  editor.setEditorState(editor.parseEditorState(JSON.stringify(stored)));
  registerPagination(editor, () => ({ pages: settings.pages, elements: settings.elements }));
  editor.update(() => {}, { discrete: true });
  return editor.getEditorState().toJSON();
}

function settingsWith(edit: (settings: ScriptSettings) => void): ScriptSettings {
  const settings = newScriptSettings();
  edit(settings);
  return settings;
}

function onePage(children: Json[]): Json {
  return doc(page(children));
}

/** A generated script with its elements reshaped: each element's runs and the blocks around it. */
function shapedScript(seed: number, elements: number, reshape: (element: FeatureElement, rand: () => number) => Json[]): Json {
  const rand = seededRandom(seed);
  return onePage(featureScriptElements({ seed, elements }).flatMap((element) => reshape(element, rand)));
}

const plain = (element: FeatureElement): Json => featureElementJSON(element) as unknown as Json;

/** Talk: speeches joined into long exchanges, few scene headings. */
function talky(): Json {
  return shapedScript(7, 2600, (element, rand) => {
    if (element.element === "action" && rand() < 0.6) return [];
    if (element.element === "dialogue" && rand() < 0.5) return [plain({ ...element, text: `${element.text} ${element.text}` })];
    return [plain(element)];
  });
}

/** Dense action: long paragraphs, line breaks inside them, short exchanges. */
function denseAction(): Json {
  return shapedScript(11, 1900, (element, rand) => {
    if (element.element !== "action") return [plain(element)];
    const long = `${element.text} ${element.text.toLowerCase()}`;
    if (rand() < 0.3) return [el("action", [text(long), linebreak, text(element.text), linebreak, text("-- then nothing.")])];
    return [plain({ ...element, text: long })];
  });
}

const EMPHASIS = [1, 2, 3, 8, 4, 12, 0, 0];

/** Emphasis: runs of bold, italic, underline and highlight inside elements, lyrics under cues. */
function emphasis(): Json {
  return shapedScript(23, 2400, (element, rand) => {
    if (element.element === "scene" || element.element === "transition" || rand() < 0.5) return [plain(element)];
    const words = element.text.split(" ");
    const runs: Json[] = [];
    for (let k = 0; k < words.length; k += 3) {
      const piece = words.slice(k, k + 3).join(" ") + (k + 3 < words.length ? " " : "");
      const format = EMPHASIS[Math.floor(rand() * EMPHASIS.length)];
      runs.push(rand() < 0.05 ? text(piece, 128, "background-color: #BE7C4D;color: #FFF;") : text(piece, format));
    }
    return [el(element.element, runs)];
  });
}

/** Dual dialogue now and then; printed with scene numbers. */
function duals(): Json {
  let pending: FeatureElement[] = [];
  return shapedScript(31, 2400, (element, rand) => {
    if (element.element === "character" && pending.length === 0 && rand() < 0.12) {
      pending = [element];
      return [];
    }
    if (pending.length > 0) {
      pending.push(element);
      if (pending.length < 4) return [];
      const [a, b, c, d] = pending;
      pending = [];
      if (a.element === "character" && b.element !== "character" && c.element === "character" && d.element !== "character") {
        return [dual(plain(a), plain(b), plain(c), plain(d))];
      }
      return [a, b, c, d].map(plain);
    }
    return [plain(element)];
  });
}

const x = (n: number, c = "x") => c.repeat(n);

/** Every case of the printed page, on pages whose marks are set by hand. */
function craftedPages(): Json {
  return doc(
    page(
      [
        el("scene", "int. house - day"),
        el("action", [
          text("Plain "),
          text("bold ", 1),
          text("italic ", 2),
          text("both ", 3),
          text("underlined ", 8),
          text("struck ", 4),
          text("under-struck ", 12),
          text("found ", 16),
          text("lit", 128, "background-color: #BE7C4D;color: #FFF;"),
          text(" and "),
          text("marked", 128),
          text(" on a line that runs on and on past the width of the page."),
        ]),
        el("action", `${x(57)} -- dash`),
        el("action", `${x(65, "y")} z`),
        el("action", [text(`${x(50)} ab`), text("cdefghij", 1), text(" more   "), text("  end", 2)]),
        el("action", ""),
        el("action", [text("one "), linebreak, linebreak, text("three "), linebreak, text("four")]),
        el("character", "jane (v.o.)"),
        el("parenthetical", "(quietly, to no one in particular at all)"),
        el("dialogue", [text("Short."), linebreak, text("A speech that runs on over the line. And again, and again, and again.")]),
        el("transition", [text("cut to:   "), linebreak, text("black")]),
        el("shot", "close on the letter"),
        el("custom", "Centred words that wrap over more than one line of the custom width here.", { align: "center", marginLeft: 1, marginRight: 0.5 }),
        el("custom", "Right words", { align: "right", topMargin: 0 }),
        { type: "page_break", lines: 2 },
        dual(el("character", "ann"), el("dialogue", "Yes. And more words that wrap in the column."), el("character", "bo  "), el("parenthetical", "(low)"), el("dialogue", "No.")),
        el("character", "JANE"),
        el("dialogue", "First half of a speech.", { isSplit: true, split: "pre" }),
      ],
      { splitBottom: true },
    ),
    page(
      [
        el("dialogue", "Second half of it.", { isSplit: true, split: "post" }),
        el("action", "She leaves."),
        el("scene", "ext. yard - night -- a heading long enough that it has to wrap onto a second line"),
        el("transition", "fade out.   "),
        el("custom", "  Centre me   ", { align: "center" }),
        el("action", "   three leading spaces, then a line long enough to wrap at the end   "),
        el("custom", "Right words that wrap over the width of a custom element, so twice.  ", { align: "right", marginLeft: 2 }),
      ],
      { splitTop: true, contdCharacter: "jane" },
    ),
    page([
      el("custom", "A custom element opens this page.", { align: "left", topMargin: 1 }),
      el("scene", "INT. HALL"),
      el("action", "x"),
      el("scene", "int. the very long corridor of the old hospital wings - night"),
      el("scene", `int. ${x(55, "w")} and more`),
      el("action", [text("The final fix of the office, "), text("final office fluff, fifty affine shuffles", 2), text(" then caf\u00e9 and cafe\u0301.")]),
      el("custom", [text("Centred "), text("final fit", 3)], { align: "center" }),
    ]),
    page([{ type: "page_break", lines: 2 }, el("action", "After a break.")]),
    page([el("parenthetical", "(beat)"), el("dialogue", "Then this.")], { splitTop: true, contdCharacter: "JANE (CONT'D)" }),
    page([el("transition", "smash cut to:"), el("scene", "EXT. ROAD"), el("action", [text(x(3000, "word ").trim())])]),
    page([el("action", "Last.")], { splitTop: true, contdCharacter: "" }),
  );
}

/** A dual dialogue taller than a page, cut by the page flow. */
function tallDual(): Json {
  const left = "abcdefg ".repeat(300).trim();
  return doc(page([{ ...dual(el("character", "ANNA"), el("dialogue", left), el("character", "BEN"), el("dialogue", "Short.")), lines: 102 }, el("action", "After.")]));
}

const contactBlock = (s: ScriptSettings) =>
  Object.assign(s.titlePage, {
    includeAddress: true,
    address1: "12 Main Street",
    address2: "x",
    includePhone: true,
    phone: "5551234567",
    includeEmail: true,
    email: "me@example.com",
  });

/** The fixtures, each built afresh. */
export function pdfFixtures(): PdfFixture[] {
  const feature = newScriptSettings();
  const numberedA4 = settingsWith((s) => {
    s.showSceneNumbers = true;
    s.pages.size = "a4";
    contactBlock(s);
    s.titlePage.footerAlign = "right";
  });
  const crafted = settingsWith((s) => {
    Object.assign(s.titlePage, { title: "The Letter", author: "A. Writer", basedOn: true, basedText: "A story", basedAuthor: "" , boldTitle: false });
    contactBlock(s);
  });
  const craftedNumbered = settingsWith((s) => {
    s.showSceneNumbers = true;
    Object.assign(s.titlePage, { underlineTitle: false, basedOn: true, basedText: "A novel", basedAuthor: "Someone" });
  });
  const dualsNumbered = settingsWith((s) => (s.showSceneNumbers = true));
  return [
    { name: "feature", document: laidOut(featureScriptJSON(), feature), settings: feature },
    { name: "feature-numbered-a4", document: laidOut(featureScriptJSON({ seed: 5 }), numberedA4), settings: numberedA4 },
    { name: "talky", document: laidOut(talky(), feature), settings: feature },
    { name: "dense-action", document: laidOut(denseAction(), feature), settings: feature },
    { name: "emphasis", document: laidOut(emphasis(), feature), settings: feature },
    { name: "duals-numbered", document: laidOut(duals(), dualsNumbered), settings: dualsNumbered },
    { name: "crafted", document: craftedPages(), settings: crafted },
    { name: "crafted-numbered", document: craftedPages(), settings: craftedNumbered },
    { name: "tall-dual", document: laidOut(tallDual(), feature), settings: feature },
  ];
}
