// The screen breaks every line where the page flow counted it, and so where
// the PDF prints it: a script of elements at the edge of their widths and a
// feature-length script, at each zoom, under a desktop that rounds glyph
// advances and one that does not. Nothing the writer typed is ever hidden.
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { charsPerLineOf, printedLineStarts, wrapStarts } from "../../../frontend/layout/line-measure";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { printLinesScript } from "../fixtures/print-lines";
import { seedOfflineUser } from "../lib/app-data";
import { announceDesktopSettings, type DesktopSettings } from "../lib/desktop-fonts";
import { waitForEditor, waitForWholeScript } from "../lib/editor";
import { sleep, waitFor } from "../lib/processes";
import { artifactFolder } from "../lib/screens";
import { startApp } from "../lib/session";

interface StoredRun {
  type: string;
  text?: string;
}
interface StoredElement {
  type: string;
  element: string;
  lines: number;
  styles: { topMargin?: number; marginLeft?: number; marginRight?: number };
  children: StoredRun[];
}

interface DrawnElement {
  /** The text as drawn, a line break as "\n". */
  text: string;
  /** Lines of the element's box: its height over its line height. */
  boxLines: number;
  /** Offsets in `text` where a drawn line begins other than after a line break. */
  wraps: number[];
  /** Characters drawn outside the element's box, as "offset:char". */
  outside: string[];
}

interface Drawn {
  fontSize: string;
  /** Advance of a character, as drawn and without the page's correction. */
  advance: number;
  rawAdvance: number;
  elements: DrawnElement[];
  counted: StoredElement[];
  /** Pages whose content runs below their bottom margin. */
  overfull: string[];
}

/** Reads every screenplay element as the page draws it and as the page flow counted it. */
function readPage(browser: WebdriverIO.Browser): Promise<Drawn> {
  return browser.execute(() => {
    type Editor = { getEditorState(): { toJSON(): { root: { children: { children: { type: string }[] }[] } } } };
    const root = document.getElementById("root") as HTMLElement;
    const measure = (correction: boolean) => {
      const probe = document.createElement("div");
      probe.className = "editor-element action";
      probe.style.cssText = `position:absolute;visibility:hidden;white-space:pre;${correction ? "" : "letter-spacing:0"}`;
      probe.textContent = "x".repeat(100);
      root.appendChild(probe);
      const range = document.createRange();
      range.selectNodeContents(probe);
      const width = range.getBoundingClientRect().width;
      probe.remove();
      return width / 100;
    };

    const elements: DrawnElement[] = [];
    const overfull: string[] = [];
    document.querySelectorAll<HTMLElement>("#contentEditable .page").forEach((page) => {
      const pageBox = page.getBoundingClientRect();
      const bottom = pageBox.bottom - parseFloat(getComputedStyle(page).paddingBottom);
      for (const child of Array.from(page.children) as HTMLElement[]) {
        const below = child.getBoundingClientRect().bottom - bottom;
        if (below > 0.5) overfull.push(`page ${page.querySelector(".pageNum")?.textContent ?? "1"}: ${child.className} ${below.toFixed(2)} px below`);
      }
      page.querySelectorAll<HTMLElement>(":scope > .editor-element:not(.dual-dialogue):not(.page-break)").forEach((element) => {
        const box = element.getBoundingClientRect();
        const lineHeight = parseFloat(getComputedStyle(element).lineHeight);
        let text = "";
        let lastTop: number | null = null;
        let afterBreak = true;
        const wraps: number[] = [];
        const outside: string[] = [];
        const range = document.createRange();
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          if (node.nodeName === "BR") {
            text += "\n";
            afterBreak = true;
            continue;
          }
          if (node.nodeType !== Node.TEXT_NODE) continue;
          const data = (node as Text).data;
          for (let i = 0; i < data.length; i++) {
            range.setStart(node, i);
            range.setEnd(node, i + 1);
            const rects = Array.from(range.getClientRects()).filter((r) => r.width > 0);
            const rect = rects[rects.length - 1];
            if (rect && data[i] !== " ") {
              if (lastTop !== null && rect.top > lastTop + lineHeight / 2 && !afterBreak) wraps.push(text.length);
              lastTop = rect.top;
              afterBreak = false;
              // A glyph's box is taller than its line (line height 1em): its middle must lie in the element.
              const middle = (rect.top + rect.bottom) / 2;
              if (rect.right > box.right + 0.5 || rect.left < box.left - 0.5 || middle > box.bottom || middle < box.top) outside.push(`${text.length}:${data[i]}`);
            } else if (rect && lastTop !== null && rect.top > lastTop + lineHeight / 2) {
              // A space that opens a drawn line is a wrap too (the count's runs may start with one).
              if (!afterBreak) wraps.push(text.length);
              lastTop = rect.top;
              afterBreak = false;
            } else if (rect) {
              if (lastTop === null) lastTop = rect.top;
              afterBreak = false;
            }
            text += data[i];
          }
        }
        elements.push({ text, boxLines: Math.round(box.height / lineHeight), wraps, outside });
      });
    });

    const editor = (document.getElementById("contentEditable") as unknown as { __lexicalEditor: Editor }).__lexicalEditor;
    const counted = editor
      .getEditorState()
      .toJSON()
      .root.children.flatMap((page) => page.children)
      .filter((node) => node.type === "screenplay_element") as unknown as StoredElement[];
    return {
      fontSize: getComputedStyle(root).getPropertyValue("--font-size").trim(),
      advance: measure(true),
      rawAdvance: measure(false),
      elements,
      counted,
      overfull,
    };
  });
}

const settings = newScriptSettings();

/** Where the count wraps an element's text: offsets in its text (a line break as one character). */
function countedWraps(element: StoredElement): { lines: number; wraps: number[] } {
  const texts = element.children.map((child) => (child.type === "linebreak" ? null : child.text ?? ""));
  const width = charsPerLineOf(element.element, element.styles, settings.pages, settings.elements);
  const offsets: number[] = [];
  let at = 0;
  for (const text of texts) {
    offsets.push(at);
    at += text === null ? 1 : text.length;
  }
  return {
    lines: texts.length === 0 ? 1 : printedLineStarts(texts, width).length + 1,
    wraps: wrapStarts(texts, width).map((point) => offsets[point.child] + (point.char ?? 0)),
  };
}

/** Every element whose drawn lines differ from its counted ones, described for a person. */
function differences(drawn: Drawn): string[] {
  expect(drawn.elements.length).toBe(drawn.counted.length);
  const out: string[] = [];
  drawn.counted.forEach((element, i) => {
    const shown = drawn.elements[i];
    const expected = countedWraps(element);
    const stored = element.lines - (element.styles.topMargin ?? 0);
    const problems: string[] = [];
    if (stored !== expected.lines) problems.push(`page flow stored ${stored} lines, the count gives ${expected.lines}`);
    if (shown.boxLines !== expected.lines) problems.push(`drawn ${shown.boxLines} lines, counted ${expected.lines}`);
    if (shown.wraps.join() !== expected.wraps.join()) problems.push(`wraps drawn at ${shown.wraps.join(",")}, counted at ${expected.wraps.join(",")}`);
    if (shown.outside.length > 0) problems.push(`text outside its box at ${shown.outside.slice(0, 5).join(" ")}`);
    if (problems.length > 0) out.push(`${element.element} ${JSON.stringify(shown.text)}: ${problems.join("; ")}`);
  });
  return out;
}

/** Chooses a zoom in the settings screen, as a writer does, and waits for the pages to settle. */
async function chooseZoom(browser: WebdriverIO.Browser, id: string, fontSize: string): Promise<void> {
  // Clicked in the page: under a font DPI above 96 the view is scaled, and
  // the driver's pointer misses what it aims at.
  const click = (selector: string) => browser.execute((selector: string) => (document.querySelector(selector) as HTMLElement).click(), selector);
  await click("#settings");
  await browser.$("#settingsMenu.visible").waitForExist({ timeout: 10_000 });
  await click(`label[for="${id}"]`);
  await click("#closeSettings");
  await browser.$("#settingsMenu").waitForExist({ reverse: true, timeout: 15_000 });
  await waitFor(`the font size ${fontSize}`, () =>
    browser.execute((size: string) => getComputedStyle(document.getElementById("root")!).getPropertyValue("--font-size").trim() === size, fontSize),
  );
  await waitForWholeScript(browser, 100, 60_000);
  await sleep(500);
}

interface Desktop {
  /** XSETTINGS a settings daemon announces; none: no daemon runs. */
  settings: DesktopSettings | null;
  dark: boolean;
}

const DESKTOPS: [string, Desktop][] = [
  // No settings daemon: the toolkit's own defaults hint glyphs (medium), and
  // hinted advances are whole pixels.
  ["no settings daemon (hinting on, whole-pixel advances)", { settings: null, dark: false }],
  // The harshest a daemon can ask: full hinting without antialiasing, subpixel
  // order, a font DPI of 144 (which also scales the view).
  [
    "a settings daemon asking for full hinting, no antialiasing, 144 DPI",
    { settings: { "Xft/Hinting": 1, "Xft/HintStyle": "hintfull", "Xft/Antialias": 0, "Xft/RGBA": "rgb", "Xft/DPI": 144 * 1024 }, dark: true },
  ],
  ["a settings daemon with hinting off and a DPI of 120", { settings: { "Xft/Hinting": 0, "Xft/HintStyle": "hintnone", "Xft/Antialias": 1, "Xft/DPI": 120 * 1024 }, dark: false }],
];

/** A screenshot of the first page, for a person to look at. */
async function keepFirstPage(browser: WebdriverIO.Browser, name: string): Promise<void> {
  await browser.execute(() => document.querySelector("#contentEditable .page")?.scrollIntoView({ block: "start", behavior: "instant" }));
  await sleep(300);
  await browser.saveScreenshot(join(artifactFolder("print-lines"), `${name}.png`));
}

describe("what the screen shows is what prints, line for line", () => {
  it.each(DESKTOPS)("under %s", async (name, desktop) => {
    if (desktop.settings) await announceDesktopSettings(desktop.settings);
    const { browser } = await startApp({
      seed: (appData) => void seedOfflineUser(appData, { document: printLinesScript(), record: { darkMode: desktop.dark } }),
    });
    await waitForEditor(browser, 60_000);
    await waitForWholeScript(browser, 100, 90_000);

    const advances: string[] = [];
    // The script opens at 100 %; the other zooms are chosen in the settings screen.
    for (const [id, zoom, fontSize] of [
      [null, 100, "16px"],
      ["875zoom", 87.5, "14px"],
      ["120zoon", 120, "19.2px"],
    ] as const) {
      if (id) await chooseZoom(browser, id, fontSize);
      const drawn = await readPage(browser);
      advances.push(`${zoom} %: drawn ${drawn.advance} px (uncorrected ${drawn.rawAdvance} px), counted ${(9.59375 * zoom) / 100} px`);
      expect.soft(drawn.advance, `advance at ${zoom} %`).toBeCloseTo((9.59375 * zoom) / 100, 3);
      expect.soft(differences(drawn), `elements at ${zoom} %`).toEqual([]);
      expect.soft(drawn.overfull, `pages whose text runs below the bottom margin at ${zoom} %`).toEqual([]);
      if (zoom !== 87.5) await keepFirstPage(browser, `${name.replace(/[^a-z0-9]+/gi, "-")}-${desktop.dark ? "dark" : "light"}-${zoom}`);
    }
    console.log(advances.join("\n"));
  }, 600_000);
});
