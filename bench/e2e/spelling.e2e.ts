// Spelling on the 120-page script in the real web view: how long the words
// of the opened script take to be checked and the longest frame meanwhile,
// and keystroke-to-frame times typing at the top of page 1 with checking on
// and off, in alternating rounds.
import { it } from "vitest";
import { featureScriptJSON } from "../../frontend/tests/fixtures/feature-script";
import { seedOfflineUser } from "../../tests/e2e/lib/app-data";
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

it("checks the opened 120-page script in idle slices, and types at the top of page 1 with spelling on and off", async () => {
  const { browser } = await startApp({ seed: (appData) => void seedOfflineUser(appData, { document: featureScriptJSON() }) });
  await waitForEditor(browser, 60_000);
  const started = Date.now();
  // Every frame's distance from the one before, while the script comes in and is checked.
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
  let count = -2;
  let stableSince = Date.now();
  await waitFor(
    "the script's words to be checked",
    async () => {
      const now = await markCount(browser);
      if (now !== count) [count, stableSince] = [now, Date.now()];
      return now >= 0 && Date.now() - stableSince > 2000;
    },
    120_000,
    100,
  );
  const checkedAfter = stableSince - started;
  const gaps = await browser.execute(() => (window as Window & { __gaps?: number[] }).__gaps ?? []);

  await installMarks(browser);
  const frames: Record<"on" | "off", number[]> = { on: [], off: [] };
  for (const on of [true, false, true, false]) {
    await setChecking(browser, on);
    await caretToStart(browser);
    await sleep(500);
    await browser.execute(() => performance.clearMarks());
    for (const key of TYPED) {
      await typeText(browser, key);
      await sleep(40);
    }
    frames[on ? "on" : "off"].push(...keyTimes(await settled(browser)).frames);
  }
  const on = median(frames.on);
  const off = median(frames.off);

  console.log(
    [
      `spelling on the feature script (${pages} pages): ${count} words marked, all checked ${ms(checkedAfter)} after the editor showed`,
      `  longest frame while the script came in and was checked: ${ms(Math.max(...gaps))} (90th percentile ${ms(percentile(gaps, 90))})`,
      `  keystroke to its painted frame at the top of page 1, checking on: median ${ms(on)}, 90th percentile ${ms(percentile(frames.on, 90))} over ${frames.on.length} keys`,
      `  the same with checking off: median ${ms(off)}, 90th percentile ${ms(percentile(frames.off, 90))} over ${frames.off.length} keys`,
      `  on against off: ${(((on - off) / off) * 100).toFixed(1)} % (goal: within 5 %)`,
    ].join("\n"),
  );
});
