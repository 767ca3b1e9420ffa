import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import { readStore, seedOfflineUser, settingsStorePath, writeStore } from "../lib/app-data";
import { element, script } from "../lib/documents";
import { Key, caretToEnd, press, shownElements, typeText, waitForEditor } from "../lib/editor";
import { runnerEnv, sleep, waitFor } from "../lib/processes";
import { appOutput, startApp, type AppSession } from "../lib/session";

const SAMPLE = script(
  element("scene", "INT. KITCHEN - DAY"),
  element("action", "The kettle whistles. MAYA lifts the kettle off the stove."),
  element("character", "MAYA"),
  element("dialogue", "Who left the kettle on?"),
  element("character", "MARCUS"),
  element("dialogue", "Not me."),
  element("scene", "EXT. YARD - NIGHT"),
  element("action", "Rain on the empty swing."),
);

// The variables the application root sets for each theme.
const THEMES = {
  light: { "--white": "#FFF", "--gray": "#474350", "--black": "#000" },
  dark: { "--white": "#333", "--gray": "#FFF", "--black": "#FFF" },
};

async function screenshots(app: AppSession, name: string): Promise<void> {
  const folder = join(dirname(runnerEnv("E2E_APP")), "screenshots");
  mkdirSync(folder, { recursive: true });
  for (const theme of ["dark", "light"] as const) {
    await app.browser.execute((variables: Record<string, string>) => {
      for (const [variable, value] of Object.entries(variables)) document.documentElement.style.setProperty(variable, value);
    }, THEMES[theme]);
    await sleep(700);
    await app.browser.saveScreenshot(join(folder, `${name}-${theme}.png`));
  }
}

const options = (app: AppSession) => app.browser.execute(() => Array.from(document.querySelectorAll("#optionSelect li")).map((li) => li.textContent));
const textOf = (app: AppSession, selector: string) => app.browser.execute((s: string) => document.querySelector(s)?.textContent ?? null, selector);

describe("suggestions and find and replace", () => {
  it("takes a cue from the suggestions with the keyboard, then replaces every hit of a search", async () => {
    const app = await startApp({
      seed: (appData) => {
        const user = seedOfflineUser(appData, { document: SAMPLE });
        const path = settingsStorePath(appData, user.userId);
        const entries = Object.fromEntries(readStore(path));
        const settings = entries[`settings.${user.scriptId}`] as Record<string, unknown>;
        (settings.titlePage as Record<string, unknown>).showTitlePage = false;
        settings.widgetStatus = { ...(settings.widgetStatus as object), findReplace: true };
        writeStore(path, entries);
      },
    });
    const { browser } = app;
    const fail = (error: Error) => {
      throw new Error(`${error.message}\napplication output:\n${appOutput(app)}`);
    };
    await waitForEditor(browser);

    // A new cue after the last action: its first letters offer both speakers.
    await caretToEnd(browser);
    await press(browser, Key.Enter);
    await browser.$("#element-character").click();
    await typeText(browser, "MA");
    await waitFor("the speakers offered", async () => (await options(app)).length === 2 || undefined, 10_000).catch(fail);
    expect(await options(app)).toEqual(["MAYA", "MARCUS"]);
    await press(browser, Key.ArrowDown, Key.ArrowDown);
    expect(await browser.execute(() => document.activeElement?.textContent)).toBe("MARCUS");
    await screenshots(app, "autocomplete");
    await press(browser, Key.Enter);
    await waitFor("the chosen speaker", async () => (await shownElements(browser)).some((e) => e.text === "MARCUS" && e.page === 0 && e.className.endsWith("character")) || undefined);

    // The caret stands after the name: a blank offers the extensions, Escape closes them.
    await typeText(browser, " ");
    await waitFor("the extensions offered", async () => (await options(app)).length === 3 || undefined, 10_000).catch(fail);
    await press(browser, Key.Escape);
    expect(await options(app)).toEqual([]);
    const cues = (await shownElements(browser)).filter((e) => e.className.endsWith("character")).map((e) => e.text);
    expect(cues).toEqual(["MAYA", "MARCUS", "MARCUS "]);

    // Find "kettle": three hits, the first marked.
    await browser.$("#searchTerm").click();
    await typeText(browser, "KETTLE");
    await press(browser, Key.Enter);
    await waitFor("the count", async () => (await textOf(app, "#words label span")) === "1 of 3" || undefined, 5000).catch(fail);
    await browser.$("#words .search-next").click();
    expect(await textOf(app, "#words label span")).toBe("2 of 3");
    // The current hit is drawn over the page; the text itself carries no mark.
    expect(
      await browser.execute(() => {
        const hit = (CSS as unknown as { highlights: Map<string, Set<Range>> }).highlights.get("search-hit");
        return hit ? Array.from(hit, (range) => range.toString()) : [];
      }),
    ).toEqual(["kettle"]);
    expect(await browser.execute(() => document.querySelectorAll("#editor code").length)).toBe(0);
    await browser.$("#replaceTerm").click();
    await typeText(browser, "teapot");
    await screenshots(app, "find-replace");

    await browser.$("#words .replace-all").click();
    await waitFor("the message", async () => (await textOf(app, "#replaceMessage")) === "Replaced 3/3" || undefined, 5000).catch(fail);
    expect(await textOf(app, "#words label span")).toBe("");
    const texts = (await shownElements(browser)).map((e) => e.text);
    expect(texts.filter((text) => /kettle/i.test(text))).toEqual([]);
    expect(texts).toContain("The teapot whistles. MAYA lifts the teapot off the stove.");
    expect(texts).toContain("Who left the teapot on?");
    await screenshots(app, "replace-all");
  });
});
