// The generated 120-page script in the real editor: it opens with its first
// pages and the rest follows; scrolled through one by one, every page must
// show what the PDF prints on it.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { expect, it } from "vitest";
import { featureScriptJSON } from "../../../frontend/tests/fixtures/feature-script";
import { seedOfflineUser } from "../lib/app-data";
import { waitForEditor, waitForWholeScript } from "../lib/editor";
import { answerFileDialog, shownWindows } from "../lib/native-dialogs";
import { sleep, waitFor } from "../lib/processes";
import { startApp } from "../lib/session";

interface DrawnPage {
  number: string;
  drawn: boolean;
  elements: string[];
  more: boolean;
  /** The continuation line at the top, "" when the page has none. */
  contd: string;
}

// Compared as printed: capitals are a print rule for some elements, and lines wrap.
const printed = (text: string) => text.toUpperCase().replace(/\s+/g, " ").trim();

it("shows on every page of the 120-page script, drawn as it scrolls by, what the PDF prints there", async () => {
  const { browser, dir } = await startApp({ seed: (appData) => void seedOfflineUser(appData, { document: featureScriptJSON() }) });
  await waitForEditor(browser, 60_000);
  // The first pages show at once and the rest comes in after them.
  await waitForWholeScript(browser, 120, 60_000);

  const pages = await browser.executeAsync((done: (pages: DrawnPage[]) => void) => {
    const all = Array.from(document.querySelectorAll<HTMLElement>("#contentEditable .page"));
    const out: DrawnPage[] = [];
    const next = () => {
      const page = all[out.length];
      if (!page) return done(out);
      // At once: the editor scrolls smoothly, which two frames do not see through.
      page.scrollIntoView({ block: "start", behavior: "instant" });
      // The frame after the scroll draws the page; the mouse then finds its text.
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          const elements = Array.from(page.querySelectorAll<HTMLElement>(".editor-element"));
          // The middle of the first line of text: the margin marks lie beside it.
          const text = document.createRange();
          if (elements[0]) text.selectNodeContents(elements[0]);
          const first = text.getClientRects()[0];
          const hit = first ? document.elementFromPoint(first.left + first.width / 2, first.top + first.height / 2) : null;
          out.push({
            number: page.querySelector(".pageNum")?.textContent ?? "",
            drawn: hit !== null && page.contains(hit),
            elements: elements.map((element) => element.textContent ?? ""),
            more: page.querySelector(":scope > .more") !== null,
            contd: page.querySelector(":scope > .contd")?.textContent ?? "",
          });
          next();
        }),
      );
    };
    next();
  });
  expect(pages.length).toBeGreaterThanOrEqual(120);
  expect(pages.filter((page) => !page.drawn).map((page) => page.number)).toEqual([]);

  const pdf = join(dir, "long.pdf");
  await browser.$("#export-menu .row-toggle").click();
  const before = shownWindows();
  // The row opens with a transition: a click while it moves can miss, so click until the dialog shows.
  const dialog = await waitFor("the save dialog", async () => {
    const shown = shownWindows().find((id) => !before.includes(id));
    if (shown) return shown;
    if (await browser.$("button=.PDF").isClickable()) await browser.$("button=.PDF").click();
    await sleep(1000);
    return shownWindows().find((id) => !before.includes(id));
  }, 30_000);
  await answerFileDialog(dialog, pdf);
  await waitFor("the whole PDF", () => existsSync(pdf) && statSync(pdf).size > 0 && readFileSync(pdf).includes("%%EOF"), 60_000);
  // The title page first, then one PDF page per page of the script.
  const sheets = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8", maxBuffer: 64 << 20 }).split("\f").slice(1, -1);
  expect(sheets).toHaveLength(pages.length);
  pages.forEach((page, index) => {
    const sheet = printed(sheets[index]);
    const where = `page ${index + 1}`;
    for (const text of [page.elements[0], page.elements.at(-1)!]) expect(sheet, where).toContain(printed(text));
    expect(sheet.includes("(MORE)"), where).toBe(page.more);
    expect(sheet.includes("(CONT'D)"), where).toBe(page.contd !== "");
    if (page.contd) expect(sheet, where).toContain(printed(page.contd));
  });
}, 180_000);
