// A writer at work on the 120-page script in the real application, with real
// key events: the web process's memory per typed key over one long burst in
// the middle of the script, and a compressed writing session (new scenes at
// the end and in the middle, Tab and Enter between elements, saves, searches,
// scene moves) with the web process's size and the time from a key to the
// frame that shows it, minute by minute. Figures only, never a pass or a fail.
import { describe, it } from "vitest";
import { featureScriptJSON } from "../../frontend/tests/fixtures/feature-script";
import { readStore, seedOfflineUser, settingsStorePath, writeStore } from "../../tests/e2e/lib/app-data";
import { Key, caretAtEndOfAction, chord, press, typeText, waitForEditor, waitForWholeScript } from "../../tests/e2e/lib/editor";
import { sleep, waitFor } from "../../tests/e2e/lib/processes";
import { startApp, type AppSession } from "../../tests/e2e/lib/session";
import { installMarks, keyTimes, median, ms, readMarks } from "./marks";
import { findWebProcess, mb, memoryOf, type ProcessMemory } from "./web-process";

const BURST_KEYS = 1500;
const WARM_KEYS = 300;
/** Keys per WebDriver action: typed one after another, as fast as the page takes them. */
const CHUNK = 25;
const SESSION_MINUTES = 20;
const KEYS_PER_MINUTE = 600;
/** The session stops early past this size: the machine is shared. */
const SIZE_LIMIT_KB = 3 * 1024 * 1024;

const PROSE = (
  "She crosses to the window and waits, the letter still in her hand. Rain on the glass. " +
  "He looks up from the table, says nothing, and turns back to the coffee. The phone rings twice and stops. "
).split("");

/** `count` keys of plain prose, starting at `from` in the text. */
function prose(count: number, from = 0): string {
  let out = "";
  for (let i = 0; i < count; i++) out += PROSE[(from + i) % PROSE.length];
  return out;
}

async function typeChunked(browser: WebdriverIO.Browser, text: string): Promise<void> {
  for (let at = 0; at < text.length; at += CHUNK) await typeText(browser, text.slice(at, at + CHUNK));
}

function withFindRow(appData: string): void {
  const user = seedOfflineUser(appData, { document: featureScriptJSON() });
  const path = settingsStorePath(appData, user.userId);
  const entries = Object.fromEntries(readStore(path));
  const settings = entries[`settings.${user.scriptId}`] as Record<string, unknown>;
  settings.widgetStatus = { ...(settings.widgetStatus as object), findReplace: true };
  writeStore(path, entries);
}

/** Starts the application on the 120-page script and waits until all of it is in. */
async function openLongScript(): Promise<AppSession> {
  const app = await startApp({ seed: withFindRow });
  await waitForEditor(app.browser, 60_000);
  await waitForWholeScript(app.browser, 120);
  return app;
}

/**
 * The web process's size once it has been idle for a while: the page offers
 * no forced collection, so the engine's own collections in idle time and the
 * return of freed pages are waited for (the least of the readings).
 */
async function settledSize(web: number, idleMs = 10_000): Promise<ProcessMemory> {
  let least = memoryOf(web);
  for (let waited = 0; waited < idleMs; waited += 500) {
    await sleep(500);
    const now = memoryOf(web);
    if (now.rss < least.rss) least = now;
  }
  return least;
}

/** Puts the caret at the end of an action element in the second half of the script. */
async function caretInTheMiddle(browser: WebdriverIO.Browser): Promise<string> {
  const pages = await browser.execute(() => document.querySelectorAll("#contentEditable .page").length);
  const page = await caretAtEndOfAction(browser, Math.floor(pages / 2));
  if (page === 0) throw new Error("no action element in the second half of the script");
  return `page ${page} of ${pages}`;
}

async function caretAtTheEnd(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => document.getElementById("contentEditable")?.focus());
  await chord(browser, Key.Ctrl, Key.End);
  await sleep(200);
}

const kbPerKey = (grown: number, keys: number) => `${(grown / keys).toFixed(1)} KB`;

describe("a writer on the 120-page script", () => {
  it("types a burst of keys in the middle of the script: web process memory per key", async () => {
    const app = await openLongScript();
    const { browser } = app;
    const web = findWebProcess(app.pid());
    const opened = await settledSize(web);
    const where = await caretInTheMiddle(browser);

    await typeChunked(browser, prose(WARM_KEYS));
    const warm = await settledSize(web);
    const started = Date.now();
    await typeChunked(browser, prose(BURST_KEYS, WARM_KEYS));
    const seconds = (Date.now() - started) / 1000;
    const after = await settledSize(web);
    const landed = await browser.execute(
      (tail: string) => Array.from(document.querySelectorAll("#contentEditable .editor-element")).some((e) => (e.textContent ?? "").endsWith(tail)),
      prose(40, WARM_KEYS + BURST_KEYS - 40),
    );

    console.log(
      [
        `burst of ${BURST_KEYS} keys at the end of an action on ${where} (after ${WARM_KEYS} keys to warm up), ${seconds.toFixed(0)} s`,
        `  web process (RSS): ${mb(opened.rss)} after opening, ${mb(warm.rss)} warm, ${mb(after.rss)} after the burst` +
          ` (its own pages: ${mb(opened.own)}, ${mb(warm.own)}, ${mb(after.own)})`,
        `  memory per typed key once warm: ${kbPerKey(after.rss - warm.rss, BURST_KEYS)} (its own pages: ${kbPerKey(after.own - warm.own, BURST_KEYS)}) (goal: under 20 KB per key)`,
        ...(landed ? [] : ["  (the typed text was not found in the document)"]),
      ].join("\n"),
    );
  }, 900_000);

  it("writes for a compressed 20-minute session: web process size and key to next frame", async () => {
    const app = await openLongScript();
    const { browser } = app;
    const web = findWebProcess(app.pid());
    const opened = await settledSize(web);
    await installMarks(browser);

    let scene = 0;
    let keysTyped = 0;
    // One element's worth of writing: Enter (or the keys given) to reach it, then its text.
    const element = async (reach: string[], text: string) => {
      await press(browser, ...reach);
      keysTyped += reach.length;
      await typeChunked(browser, text);
      keysTyped += text.length;
    };
    // A new scene after the element at the caret: heading, action, a two-hander, action.
    const writeScene = async () => {
      scene += 1;
      const from = scene * 37;
      await element([Key.Enter, Key.Tab, Key.Tab], `INT. ROOM ${scene} - NIGHT`);
      await element([Key.Enter], prose(170, from));
      await element([Key.Enter], "MAYA");
      await element([Key.Enter], prose(110, from + 170));
      await element([Key.Enter], "THEO");
      await element([Key.Enter], prose(130, from + 280));
      await element([Key.Enter, Key.Tab], prose(140, from + 410));
    };
    const search = async (term: string) => {
      await browser.$("#searchTerm").click();
      await browser.execute(() => ((document.getElementById("searchTerm") as HTMLInputElement).value = ""));
      await typeText(browser, term);
      await press(browser, Key.Enter);
      await sleep(300);
    };
    let scenesOpen = false;
    const moveScene = async (from: number, to: number) => {
      if (!scenesOpen) {
        await browser.$("#scene-menu .row-toggle").click();
        await waitFor("the scene list", async () => (await browser.$$("#scenes li").length) > to);
        scenesOpen = true;
      }
      // The drag events a drag would bring (WebDriver starts no native drag).
      await browser.execute(
        (a: number, b: number) => {
          const items = Array.from(document.querySelectorAll("#scenes li"));
          const data = new DataTransfer();
          const fire = (target: Element, type: string, clientY = 0) =>
            target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, clientY }));
          const box = items[b].getBoundingClientRect();
          fire(items[a], "dragstart");
          fire(items[b], "dragenter", box.top + box.height * 0.75);
          fire(items[b], "dragover", box.top + box.height * 0.75);
          fire(items[a], "drop");
          fire(items[a], "dragend");
        },
        from,
        to,
      );
      await sleep(500);
    };

    const sizes: ProcessMemory[] = [];
    const frameMedians: number[] = [];
    let stopped = "";
    const started = Date.now();
    for (let minute = 1; minute <= SESSION_MINUTES; minute++) {
      await browser.execute(() => performance.clearMarks());
      // New scenes go at the end in even minutes and into the middle in odd ones.
      if (minute % 2 === 0) await caretAtTheEnd(browser);
      else await caretInTheMiddle(browser);
      const target = minute * KEYS_PER_MINUTE;
      while (keysTyped < target) await writeScene();
      await chord(browser, Key.Ctrl, "s");
      if (minute % 5 === 0) await search(["coffee", "letter", "window", "rain"][minute / 5 - 1]);
      if (minute === 8 || minute === 16) await moveScene(1, 4);
      const { frames } = keyTimes(await readMarks(browser));
      frameMedians.push(median(frames));
      const size = await settledSize(web);
      sizes.push(size);
      if (size.rss > SIZE_LIMIT_KB) {
        stopped = `  (stopped after minute ${minute}: the web process passed ${mb(SIZE_LIMIT_KB)})`;
        break;
      }
    }
    const minutes = (Date.now() - started) / 60_000;
    const first = frameMedians[0];
    const laterWorst = Math.max(...frameMedians.slice(1));
    const largest = sizes.reduce((a, b) => (b.rss > a.rss ? b : a));
    const pages = await browser.execute(() => document.querySelectorAll("#contentEditable .page").length);

    console.log(
      [
        `writing session: ${keysTyped} keys in ${sizes.length} compressed minutes (${minutes.toFixed(1)} real minutes), ${scene} new scenes, now ${pages} pages`,
        `  web process (RSS) after opening ${mb(opened.rss)}; by minute: ${sizes.map((s) => (s.rss / 1024).toFixed(0)).join(" ")} MB`,
        `  largest ${mb(largest.rss)} (its own pages ${mb(largest.own)}), last ${mb(sizes.at(-1)!.rss)} (goal: within ${mb(2 * opened.rss)}, twice the size after opening)`,
        `  key to next frame, medians by minute: ${frameMedians.map((v) => v.toFixed(0)).join(" ")} ms`,
        `  first minute ${ms(first)}, slowest later minute ${ms(laterWorst)} (goal: within ${ms(1.5 * first)}, 1.5 times the first minute)`,
        ...(stopped ? [stopped] : []),
      ].join("\n"),
    );
  }, 3_600_000);
});
