import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import type { ScriptSettings } from "../../../frontend/records/script-settings";
import { readStore, seedOfflineUser, settingsStorePath, writeStore } from "../lib/app-data";
import { element, script } from "../lib/documents";
import { Key, chord, press, shownPages, typeText, waitForEditor } from "../lib/editor";
import { answerFileDialog, shownWindows, waitForNewWindow } from "../lib/native-dialogs";
import { runnerEnv, sleep, waitFor } from "../lib/processes";
import { startApp } from "../lib/session";

const beat = (n: number) => `Beat ${String(n).padStart(3, "0")}.`;
// 60 one-line actions, a blank line above each but the first on a page: 27
// to a Letter page of 54 lines, 29 to an A4 page of 58.
const BEATS = script(...Array.from({ length: 60 }, (_, i) => element("action", beat(i + 1), { lines: 2 })));

const SECTIONS = ["title-page", "document", "theme", "cloud-save", "account"];

/** Each section of the open menu, scrolled to its top, saved for a look. */
async function shootSections(browser: WebdriverIO.Browser, folder: string, theme: string): Promise<void> {
  for (const [index, name] of SECTIONS.entries()) {
    await browser.execute((index: number) => {
      const menu = document.getElementById("settingsMenu")!;
      const box = menu.querySelectorAll<HTMLElement>(".settingsBox")[index];
      menu.scrollTop = index === 0 ? 0 : box.offsetTop - 20;
    }, index);
    await sleep(200);
    await browser.saveScreenshot(join(folder, `settings-${theme}-${name}.png`));
  }
}

const rootVariable = (browser: WebdriverIO.Browser, name: string) =>
  browser.execute((name: string) => document.getElementById("root")!.style.getPropertyValue(name), name);

describe("the settings menu", () => {
  it("retitles the script and changes its paper, and the PDF prints both", async () => {
    const app = await startApp({
      seed: (appData) => {
        const user = seedOfflineUser(appData, { document: BEATS });
        const path = settingsStorePath(appData, user.userId);
        const entries = Object.fromEntries(readStore(path));
        const settings = entries[`settings.${user.scriptId}`] as ScriptSettings;
        settings.widgetStatus.importExport = true;
        writeStore(path, entries);
      },
    });
    const { browser } = app;
    const shots = join(dirname(runnerEnv("E2E_APP")), "screenshots");
    mkdirSync(shots, { recursive: true });
    await waitForEditor(browser);

    expect((await shownPages(browser)).map((page) => page.elements)).toEqual([27, 27, 6]);

    await (await browser.$("#settings")).click();
    await (await browser.$("#settingsMenu.visible")).waitForExist();
    await sleep(600);
    await shootSections(browser, shots, "light");
    await (await browser.$("label[for=darkModeCheck]")).click();
    await waitFor("the dark theme", async () => (await browser.execute(() => getComputedStyle(document.documentElement).getPropertyValue("--white").trim().toUpperCase() === "#333")) || undefined);
    await shootSections(browser, shots, "dark");

    const title = await browser.$("#title");
    await title.clearValue();
    await title.setValue("Orbit Run");
    await (await browser.$("label[for=a4Radio]")).click();
    expect(await rootVariable(browser, "--page-height")).toBe("1056px");
    await (await browser.$("#closeSettings")).click();
    await (await browser.$("#settingsMenu")).waitForExist({ reverse: true, timeout: 10_000 });
    // 11.7 inches at 96 pixels each, cut to hundredths
    expect(await rootVariable(browser, "--page-height")).toBe("1123.19px");
    await waitFor("the pages of 58 lines", async () => {
      const counts = (await shownPages(browser)).map((page) => page.elements);
      return counts.join() === "29,29,2" || undefined;
    });

    const pdf = join(app.dir, "Orbit Run.pdf");
    const before = shownWindows();
    await (await browser.$("button=.PDF")).click();
    await answerFileDialog(await waitForNewWindow(before, "the save dialog"), pdf);
    await waitFor("the whole PDF", () => (existsSync(pdf) && readFileSync(pdf).includes("%%EOF")) || undefined, 20_000);
    const info = execFileSync("pdfinfo", [pdf], { encoding: "utf8" });
    expect(info).toMatch(/Page size:\s+595\.2\d* x 841\.8\d* pts \(A4\)/);
    const titlePage = execFileSync("pdftotext", ["-f", "1", "-l", "1", pdf, "-"], { encoding: "utf8" });
    expect(titlePage).toContain("Orbit Run");
    // The print breaks where the screen does.
    expect(info).toMatch(/Pages:\s+4\n/);
    const pageText = (n: number) => execFileSync("pdftotext", ["-f", String(n), "-l", String(n), pdf, "-"], { encoding: "utf8" });
    for (const [n, first, last] of [[2, 1, 29], [3, 30, 58], [4, 59, 60]]) {
      const text = pageText(n);
      expect([text.includes(beat(first)), text.includes(beat(last)), text.includes(beat(last + 1))]).toEqual([true, true, false]);
    }
  });

  it("takes a margin as it is typed and limits it once complete: -1 gives 0, .5 gives 0.5", async () => {
    let user!: ReturnType<typeof seedOfflineUser>;
    const app = await startApp({ seed: (appData) => void (user = seedOfflineUser(appData, { document: BEATS })) });
    const { browser, appData } = app;
    await waitForEditor(browser);
    await (await browser.$("#settings")).click();
    await (await browser.$("#settingsMenu.visible")).waitForExist();
    const value = (id: string) => browser.execute((id: string) => (document.getElementById(id) as HTMLInputElement).value, id);

    // Keys as a writer presses them, the field emptied first; Tab or Enter completes the value.
    for (const [id, typed, complete, shown] of [
      ["topPageMargin", "-1", Key.Tab, "0"],
      ["leftElMargin", ".5", Key.Enter, "0.5"],
      ["bottomPageMargin", "1.05", Key.Tab, "1.05"],
    ] as const) {
      await (await browser.$(`#${id}`)).click();
      await chord(browser, Key.Ctrl, "a");
      await press(browser, Key.Backspace);
      await typeText(browser, typed);
      expect(await value(id)).toBe(typed);
      await press(browser, complete);
      expect(`${id}: ${await value(id)}`).toBe(`${id}: ${shown}`);
    }
    await (await browser.$("#closeSettings")).click();
    await (await browser.$("#settingsMenu")).waitForExist({ reverse: true, timeout: 10_000 });
    const stored = readStore(settingsStorePath(appData, user.userId)).get(`settings.${user.scriptId}`) as ScriptSettings;
    expect([stored.pages.marginTop, stored.pages.marginBottom, stored.elements.scene.marginLeft]).toEqual([0, 1.05, 0.5]);
  });
});
