// Undo by bursts of typing in the real editor: on the 120-page script, a
// burst typed in the middle ends several lines, and the page flow moves
// elements on the pages after it at each; one Ctrl+Z takes the whole burst
// back, and every page reads as before.
import { expect, it } from "vitest";
import { featureScriptJSON } from "../../../frontend/tests/fixtures/feature-script";
import { seedOfflineUser } from "../lib/app-data";
import { Key, caretAtEndOfAction, chord, typeText, waitForEditor, waitForWholeScript } from "../lib/editor";
import { sleep, waitFor } from "../lib/processes";
import { startApp } from "../lib/session";

const BURST = "She crosses to the window and waits, the letter still in her hand. Rain on the glass. ".repeat(3);

/** Every page as drawn: its number, its marks and the text of its elements. */
function drawnPages(browser: WebdriverIO.Browser): Promise<string[]> {
  return browser.execute(() =>
    Array.from(document.querySelectorAll("#contentEditable .page")).map((page) =>
      JSON.stringify([
        page.querySelector(":scope > .pageNum")?.textContent ?? "",
        page.querySelector(":scope > .contd")?.textContent ?? "",
        page.querySelector(":scope > .more") !== null,
        Array.from(page.querySelectorAll(".editor-element"), (element) => element.textContent ?? ""),
      ]),
    ),
  );
}

it("takes back a burst typed in the middle of the 120-page script with one Ctrl+Z, and the pages read as before", async () => {
  const { browser } = await startApp({ seed: (appData) => void seedOfflineUser(appData, { document: featureScriptJSON() }) });
  await waitForEditor(browser, 60_000);
  const count = await waitForWholeScript(browser, 120);
  const page = await caretAtEndOfAction(browser, Math.floor(count / 2));
  expect(page).toBeGreaterThan(0);
  const before = await drawnPages(browser);

  // Key by key, a key action at a time, as a writer types.
  for (let at = 0; at < BURST.length; at += 20) await typeText(browser, BURST.slice(at, at + 20));
  const typed = await waitFor("the burst in the document", async () => {
    const pages = await drawnPages(browser);
    return pages.some((drawn) => drawn.includes(BURST.trim().slice(-40))) ? pages : undefined;
  });
  // The burst ended lines: pages after it were laid out anew.
  expect(typed.filter((drawn, k) => drawn !== before[k]).length).toBeGreaterThan(1);

  await chord(browser, Key.Ctrl, "z");
  await waitFor("the undo", async () => (await drawnPages(browser)).join() !== typed.join());
  await sleep(1000);
  expect(await drawnPages(browser)).toEqual(before);
}, 180_000);
