// Driving the editor as a writer does: with the keyboard, through WebDriver
// key actions, and reading back what the page shows.
import { Key } from "webdriverio";
import { waitFor } from "./processes";

export { Key };

/** Types the text key by key (each key pressed and released in turn). */
export async function typeText(browser: WebdriverIO.Browser, text: string): Promise<void> {
  const keys = browser.action("key");
  for (const ch of text) keys.down(ch).up(ch);
  await keys.perform();
}

/** Presses each key in turn (Enter, Tab, ...). */
export async function press(browser: WebdriverIO.Browser, ...names: string[]): Promise<void> {
  const keys = browser.action("key");
  for (const name of names) keys.down(name).up(name);
  await keys.perform();
}

/** Keys pressed in turn with a modifier held, such as Ctrl+S. */
export async function chord(browser: WebdriverIO.Browser, modifier: string, ...keys: string[]): Promise<void> {
  const action = browser.action("key").down(modifier);
  for (const key of keys) action.down(key).up(key);
  await action.up(modifier).perform();
}

/**
 * Waits until the editor is on screen and usable: its editable surface holds
 * a page, and no splash covers the window.
 */
export async function waitForEditor(browser: WebdriverIO.Browser, timeoutMs = 30_000): Promise<void> {
  await waitFor(
    "the editor to be shown",
    () =>
      browser.execute(() => {
        const surface = document.getElementById("contentEditable");
        const splash = document.querySelector(".fullScreen");
        return !!surface && surface.isContentEditable && !!surface.querySelector(".page") && !splash;
      }),
    timeoutMs,
    200,
  );
}

/** Puts the caret into the editor and moves it to the end of the document. */
export async function caretToEnd(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => document.getElementById("contentEditable")?.focus());
  await chord(browser, Key.Ctrl, Key.End);
}

/** Puts the caret into the editor and moves it to the start of the document. */
export async function caretToStart(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => document.getElementById("contentEditable")?.focus());
  await chord(browser, Key.Ctrl, Key.Home);
}

export interface ShownElement {
  /** Index of the page that holds it, 0 for the first page. */
  page: number;
  /** The element's classes, without the selection mark. */
  className: string;
  /** The text as stored (the DOM text). */
  text: string;
}

export interface ShownPage {
  /** The text of the page's number mark. */
  number: string;
  elements: number;
}

/** The document's pages as drawn (the title page is not one of them). */
export async function shownPages(browser: WebdriverIO.Browser): Promise<ShownPage[]> {
  return browser.execute(() =>
    Array.from(document.querySelectorAll("#contentEditable .page")).map((page) => ({
      number: page.querySelector(".pageNum")?.textContent ?? "(none)",
      elements: page.querySelectorAll(".editor-element").length,
    })),
  );
}

/** Every screenplay element as drawn, in document order. */
export async function shownElements(browser: WebdriverIO.Browser): Promise<ShownElement[]> {
  return browser.execute(() => {
    const out: { page: number; className: string; text: string }[] = [];
    document.querySelectorAll("#contentEditable .page").forEach((page, index) => {
      page.querySelectorAll(".editor-element").forEach((element) => {
        // The workspace's mark of the selected elements is no class of the element's own.
        const className = Array.from(element.classList).filter((name) => name !== "active-element").join(" ");
        out.push({ page: index, className, text: element.textContent ?? "" });
      });
    });
    return out;
  });
}

/**
 * Waits until a long script opened in parts is all in: its first pages show at
 * once and the rest follows, so the page count must reach `atLeast` and hold still.
 */
export async function waitForWholeScript(browser: WebdriverIO.Browser, atLeast: number, timeoutMs = 90_000): Promise<number> {
  let count = -1;
  await waitFor(
    "the whole script",
    async () => {
      const now = await browser.execute(() => document.querySelectorAll("#contentEditable .page").length);
      const still = now === count && now >= atLeast;
      count = now;
      return still;
    },
    timeoutMs,
    1000,
  );
  return count;
}

/**
 * Puts the caret at the end of the first action element (of more than 20
 * characters) on the page at `index` or after it, as a click there would, and
 * gives the number of the page it is on; 0 when there is none.
 */
export async function caretAtEndOfAction(browser: WebdriverIO.Browser, index: number): Promise<number> {
  const page = await browser.execute((from: number) => {
    const pages = Array.from(document.querySelectorAll<HTMLElement>("#contentEditable .page"));
    for (let p = from; p < pages.length; p++) {
      const element = Array.from(pages[p].querySelectorAll<HTMLElement>(".editor-element.action")).find(
        (action) => (action.textContent ?? "").length > 20,
      );
      if (!element) continue;
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      let last: Text | null = null;
      for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) last = node as Text;
      if (last === null) continue;
      element.scrollIntoView({ block: "center", behavior: "instant" });
      (document.getElementById("contentEditable") as HTMLElement).focus();
      document.getSelection()?.collapse(last, last.length);
      return p + 1;
    }
    return 0;
  }, index);
  // The editor takes the caret from the page's selection change.
  await new Promise((resolve) => setTimeout(resolve, 300));
  return page;
}
