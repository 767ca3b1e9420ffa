// Spelling on the 120-page script in the real web view: how long the words
// of the opened script take to be checked and the longest frame meanwhile,
// and keystroke-to-frame times typing at the top of page 1 with checking on
// and off, in alternating rounds.
import { it } from "vitest";
import { featureScriptJSON } from "../../frontend/tests/fixtures/feature-script";
import { readStore, seedOfflineUser, settingsStorePath, writeStore } from "../../tests/e2e/lib/app-data";
import { caretToStart, typeText, waitForEditor, waitForWholeScript } from "../../tests/e2e/lib/editor";
import { sleep, waitFor } from "../../tests/e2e/lib/processes";
import { startApp } from "../../tests/e2e/lib/session";
import { installMarks, keyTimes, median, ms, percentile, settled } from "./marks";

// Finished words, typos among them, as a writer types them.
const TYPED = "Tha kitchn is dark and the rain kepps falling. ";

const markCount = (browser: WebdriverIO.Browser) => browser.execute(() => CSS.highlights.get("spelling")?.size ?? -1);

async function setChecking(browser: WebdriverIO.Browser, on: boolean): Promise<void> {
  await (await browser.$("#settings")).click();
  await (await browser.$("#settingsMenu.visible")).waitForExist();
  const now = await browser.execute(() => (document.getElementById("checkSpelling") as HTMLInputElement).checked);
  if (now !== on) await (await browser.$("label[for=checkSpelling]")).click();
  await (await browser.$("#closeSettings")).click();
  await (await browser.$("#settingsMenu")).waitForExist({ reverse: true, timeout: 20_000 });
}

/** The 120-page script with a typo in its last action, so that the end of its checking shows. */
function scriptWithTypoAtTheEnd() {
  const script = featureScriptJSON();
  const elements = script.root.children[0].children as { element: string; children: { text: string }[] }[];
  const last = structuredClone([...elements].reverse().find((e) => e.element === "action")!);
  last.children = [{ ...last.children[0], text: "The endd." }];
  elements.push(last);
  return script;
}

interface Opened {
  browser: WebdriverIO.Browser;
  pages: number;
  /** Every frame's distance from the one before, from the editor's first view until the script is in and checked. */
  gaps: number[];
  /** Until the typo on the last page is marked; null when checking is off. */
  checkedAfter: number | null;
}

async function openWatched(checking: boolean): Promise<Opened> {
  const { browser } = await startApp({
    seed: (appData) => {
      const user = seedOfflineUser(appData, { document: scriptWithTypoAtTheEnd() });
      const path = settingsStorePath(appData, user.userId);
      writeStore(path, { ...Object.fromEntries(readStore(path)), spelling: { checkAsYouType: checking, words: [] } });
    },
  });
  await waitForEditor(browser, 60_000);
  const started = Date.now();
  await browser.execute(() => {
    const page = window as Window & { __gaps?: number[] };
    page.__gaps = [];
    let last = performance.now();
    const step = (now: number) => {
      page.__gaps!.push(now - last);
      last = now;
      if (page.__gaps!.length < 100_000) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  const pages = await waitForWholeScript(browser, 120);
  let checkedAfter: number | null = null;
  if (checking) {
    await waitFor("the typo on the last page to be marked", async () => (await markCount(browser)) > 0, 120_000, 50);
    checkedAfter = Date.now() - started;
  }
  await sleep(1000);
  const gaps = await browser.execute(() => (window as Window & { __gaps?: number[] }).__gaps ?? []);
  return { browser, pages, gaps, checkedAfter };
}

it("checks the opened 120-page script in idle slices, and types at the top of page 1 with spelling on and off", async () => {
  const unchecked = await openWatched(false);
  await unchecked.browser.deleteSession().catch(() => undefined);
  const { browser, pages, gaps, checkedAfter } = await openWatched(true);

  await installMarks(browser);
  const frames: Record<"on" | "off", number[]> = { on: [], off: [] };
  // A round to warm up, then the two settings in turn (on, off, off, on, ...),
  // so that a machine busy with other work weighs on both alike.
  for (const [round, on] of [true, true, false, false, true, true, false, false, true].entries()) {
    await setChecking(browser, on);
    await caretToStart(browser);
    await sleep(500);
    await browser.execute(() => performance.clearMarks());
    for (const key of TYPED) {
      await typeText(browser, key);
      await sleep(40);
    }
    const times = keyTimes(await settled(browser)).frames;
    if (round > 0) frames[on ? "on" : "off"].push(...times);
  }
  const idle = await browser.execute(() => typeof requestIdleCallback === "function");
  const on = median(frames.on);
  const off = median(frames.off);

  console.log(
    [
      `spelling on the feature script (${pages} pages): checked to its last page ${ms(checkedAfter ?? NaN)} after the editor showed` +
        ` (slices ${idle ? "in idle callbacks" : "in timer tasks: the view has no idle callbacks"})`,
      `  longest frame while the script came in and was checked: ${ms(Math.max(...gaps))} (90th percentile ${ms(percentile(gaps, 90))});` +
        ` with checking off: ${ms(Math.max(...unchecked.gaps))} (90th percentile ${ms(percentile(unchecked.gaps, 90))})`,
      `  keystroke to its painted frame at the top of page 1, checking on: median ${ms(on)}, 90th percentile ${ms(percentile(frames.on, 90))} over ${frames.on.length} keys`,
      `  the same with checking off: median ${ms(off)}, 90th percentile ${ms(percentile(frames.off, 90))} over ${frames.off.length} keys`,
      `  on against off: ${(((on - off) / off) * 100).toFixed(1)} % (goal: within 5 %)`,
    ].join("\n"),
  );
});
