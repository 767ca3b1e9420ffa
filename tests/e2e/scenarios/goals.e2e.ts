import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import { readStore, seedOfflineUser, settingsStorePath, writeStore } from "../lib/app-data";
import { caretToEnd, typeText, waitForEditor } from "../lib/editor";
import { runnerEnv, sleep, waitFor } from "../lib/processes";
import { startApp } from "../lib/session";

const screenshots = () => join(dirname(runnerEnv("E2E_APP")), "screenshots");

describe("writing goals", () => {
  it.each(["light", "dark"])("fills the word ring as the writer types, in the %s theme", async (theme) => {
    const app = await startApp({
      seed: (appData) => {
        const user = seedOfflineUser(appData, { record: { darkMode: theme === "dark" } });
        const path = settingsStorePath(appData, user.userId);
        const entries = Object.fromEntries(readStore(path));
        const settings = entries[`settings.${user.scriptId}`] as Record<string, any>;
        settings.goals = { ...settings.goals, words: 12, pages: 1, minutes: 30 };
        settings.widgetStatus = { ...settings.widgetStatus, goals: true };
        writeStore(path, entries);
      },
    });
    const { browser } = app;
    await waitForEditor(browser);
    await caretToEnd(browser);
    await typeText(browser, " The kettle screams and nobody moves to take it off");

    // A tick of the clock, at most 3 s after the last key, counts all ten words.
    const shown = await waitFor(
      "the word ring to count the typed words",
      async () => {
        const state = await browser.execute(() => {
          const ring = document.querySelector(".stat .progress") as SVGCircleElement | null;
          const number = document.querySelector(".stat h6");
          return ring && number ? { offset: ring.style.strokeDashoffset, text: number.textContent } : null;
        });
        return state?.text === "10wordstoday" ? state : undefined;
      },
      10_000,
    );
    expect(Number(shown.offset)).toBeLessThan(220);
    expect(await browser.execute(() => [...document.querySelectorAll("#goals label")].map((label) => label.textContent))).toEqual([
      "Word Goal",
      "Page Goal",
      "Time Goal",
    ]);

    await sleep(3200); // the ring's own 3 s transition
    mkdirSync(screenshots(), { recursive: true });
    await browser.saveScreenshot(join(screenshots(), `goals-${theme}.png`));
  });
});
