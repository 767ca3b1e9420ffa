import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import { readScriptFile, readStore, scriptFilePath, seedOfflineUser, settingsStorePath, writeStore, type SeededUser } from "../lib/app-data";
import { Key, caretToEnd, press, shownElements, typeText, waitForEditor } from "../lib/editor";
import { element, script } from "../lib/documents";
import { answerFileDialog, shownWindows, waitForNewWindow } from "../lib/native-dialogs";
import { runnerEnv, sleep, waitFor } from "../lib/processes";
import { appOutput, startApp, type AppSession } from "../lib/session";

const SAMPLE = script(
  element("shot", "FADE IN:"),
  element("scene", "int. kitchen - day"),
  element("action", "Steam rises from a kettle. ADA (40s) reads the paper.", { notes: [{ id: "1700000000000", text: "Open on the kettle." }] }),
  element("character", "ada"),
  element("dialogue", "Did anyone see the lab last night?"),
  element("scene", "ext. yard - night"),
  element("action", "Rain on the empty swing."),
);

// The theme the application root applies, for the look of each theme.
const THEMES = {
  light: { "--primary": "#BE7C4D", "--primary-dark": "#895737", "--primary-light": "#CB9671", "--white": "#fff", "--gray": "#474350", "--black": "#000" },
  dark: { "--primary": "#BE7C4D", "--primary-dark": "#895737", "--primary-light": "#CB9671", "--white": "#333", "--gray": "#FFF", "--black": "#FFF" },
};

const screenshots = () => join(dirname(runnerEnv("E2E_APP")), "screenshots");

async function screenshot(app: AppSession, theme: keyof typeof THEMES): Promise<void> {
  await app.browser.execute((variables: Record<string, string>) => {
    for (const [name, value] of Object.entries(variables)) document.documentElement.style.setProperty(name, value);
  }, THEMES[theme]);
  // Let the colour transitions of the panels finish.
  await sleep(1000);
  mkdirSync(screenshots(), { recursive: true });
  await app.browser.saveScreenshot(join(screenshots(), `workspace-${theme}.png`));
}

const savedNoteShown = (app: AppSession) =>
  app.browser.execute(() => {
    const note = document.getElementById("savedMessage");
    return note !== null && note.textContent === "SAVED!" && getComputedStyle(note).opacity === "1";
  });

describe("the editor workspace", () => {
  it("saves with the button, imports Fountain through the file chooser and exports a PDF through the save dialog", async () => {
    let user!: SeededUser;
    const app = await startApp({
      seed: (appData) => {
        user = seedOfflineUser(appData, { document: SAMPLE });
        const path = settingsStorePath(appData, user.userId);
        const entries = Object.fromEntries(readStore(path));
        const settings = entries[`settings.${user.scriptId}`] as Record<string, unknown>;
        settings.showSceneNumbers = true;
        // The script's first page stands at the top, so nothing scrolls before the screenshots.
        (settings.titlePage as Record<string, unknown>).showTitlePage = false;
        settings.widgetStatus = { ...(settings.widgetStatus as object), importExport: true, notes: true };
        writeStore(path, entries);
      },
    });
    const { browser, appData } = app;
    const fail = (error: Error) => {
      throw new Error(`${error.message}\napplication output:\n${appOutput(app)}`);
    };
    await waitForEditor(browser);
    await browser.$("#export-menu .widget-content").waitForExist({ timeout: 10_000 });

    // The margin shows the note and both scene numbers.
    const overlay = await browser.execute(() => ({
      icons: document.querySelectorAll("#iconContainer .meta").length,
      numbers: Array.from(document.querySelectorAll(".sceneNumber .right")).map((span) => span.textContent),
    }));
    expect(overlay).toEqual({ icons: 1, numbers: ["1", "2"] });

    await caretToEnd(browser);
    await screenshot(app, "light");
    await screenshot(app, "dark");
    await screenshot(app, "light");

    // Type, then save with the button.
    await press(browser, Key.Enter);
    await typeText(browser, "She swings.");
    const scriptPath = scriptFilePath(appData, user.userId, user.scriptId);
    const before = statSync(scriptPath).mtimeMs;
    await browser.$("#save").click();
    await waitFor("the SAVED! note", () => savedNoteShown(app), 15_000).catch(fail);
    await waitFor("the script file to change", () => statSync(scriptPath).mtimeMs > before || undefined, 10_000);
    const saved = JSON.stringify(readScriptFile(scriptPath));
    expect(saved).toContain("She swings.");

    // Import a Fountain file through the web view's file chooser. Under
    // automation WebKit answers the chooser itself with the files the driver
    // hands the input, so the file is given through the input.
    const fountain = join(app.dir, "yard.fountain");
    writeFileSync(fountain, "INT. SHED - NIGHT #7A#\n\nA lamp flickers.\n\nBO\nWho's there?\n~La la la\n");
    await browser.$("button=.FOUNTAIN/.TXT").click();
    expect(await browser.$("#file_input").getAttribute("accept")).toBe(".fountain,.txt");
    await browser.$("#file_input").addValue(fountain);
    await waitFor("the imported scene", async () => (await shownElements(browser)).some((e) => e.text === "INT. SHED - NIGHT") || undefined).catch(fail);
    const texts = (await shownElements(browser)).map((e) => `${e.className.split(" ").pop()}:${e.text}`);
    expect(texts.slice(-5)).toEqual(["scene:INT. SHED - NIGHT", "action:A lamp flickers.", "character:BO", "dialogue:Who's there?", "lyric:La la la"]);
    // The heading's own number stands beside it; the lyric is sung in italics.
    await waitFor("the imported heading's number", async () =>
      (await browser.execute(() => Array.from(document.querySelectorAll(".sceneNumber .right"), (span) => span.textContent).join(","))) === "1,2,7A" || undefined,
    ).catch(fail);
    expect(await browser.execute(() => getComputedStyle(document.querySelector(".editor-element.lyric")!).fontStyle)).toBe("italic");
    await browser.saveScreenshot(join(screenshots(), "workspace-imported.png"));

    // Export the PDF through the host's save dialog, and read it back.
    const pdf = join(app.dir, "script.pdf");
    const beforeExport = shownWindows();
    await browser.$("button=.PDF").click();
    const dialog = await waitForNewWindow(beforeExport, "the save dialog").catch(fail);
    await answerFileDialog(dialog, pdf);
    await waitFor("the PDF file", () => (existsSync(pdf) && statSync(pdf).size > 0) || undefined, 20_000).catch(fail);
    await waitFor("the whole PDF", () => readFileSync(pdf).includes("%%EOF") || undefined, 20_000);
    const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
    for (const line of ["INT. KITCHEN - DAY", "SHE SWINGS.", "INT. SHED - NIGHT", "Who's there?"]) {
      expect(text.toUpperCase()).toContain(line.toUpperCase());
    }

    // Collapsed, the panel is a 60px strip holding the four buttons.
    await browser.$("#toggleToolbar").click();
    await sleep(800);
    const strip = await browser.execute(() => ({
      width: document.getElementById("right")!.getBoundingClientRect().width,
      buttons: ["profile", "settings", "save", "cloud"].map((id) => getComputedStyle(document.getElementById(id)!).visibility),
    }));
    expect(strip).toEqual({ width: 60, buttons: ["visible", "visible", "visible", "visible"] });
    await browser.saveScreenshot(join(screenshots(), "workspace-collapsed.png"));
  });

  it("refuses a file that is not text and one over the limit, saying so and changing nothing; a locked draft offers no import", async () => {
    const seedWith = (locked: boolean) => (appData: string) => {
      const user = seedOfflineUser(appData, { document: SAMPLE });
      const path = settingsStorePath(appData, user.userId);
      const entries = Object.fromEntries(readStore(path));
      const settings = entries[`settings.${user.scriptId}`] as Record<string, unknown>;
      settings.locked = locked;
      settings.widgetStatus = { ...(settings.widgetStatus as object), importExport: true };
      writeStore(path, entries);
    };
    const app = await startApp({ seed: seedWith(false) });
    const { browser } = app;
    await waitForEditor(browser);
    await browser.$("#export-menu .widget-content").waitForExist({ timeout: 10_000 });
    await caretToEnd(browser);
    const before = await shownElements(browser);
    const message = () => browser.execute(() => document.querySelector("#export-menu h6")?.textContent ?? "");

    // Random bytes with NULs among them, and Fountain text past the limit (20 MB, 50 MB).
    let seed = 36;
    const noise = Buffer.from(Array.from({ length: 300_000 }, () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24));
    const scene = "INT. HALL - DAY\n\nRain on the glass.\n\nADA\nWho's there?\n\n";
    const fountainOf = (bytes: number) => Buffer.from(scene.repeat(Math.ceil(bytes / scene.length)));
    // Each refusal differs from the one before it, so that each is seen to arrive.
    for (const [button, name, bytes, refusal] of [
      [".FOUNTAIN/.TXT", "fifty.fountain", fountainOf(50 * 1024 * 1024), "File is larger than 2 MB"],
      [".FOUNTAIN/.TXT", "noise.fountain", noise, "File is not a screenplay file"],
      [".TSLN", "twenty.tsln", fountainOf(20 * 1024 * 1024), "File is larger than 2 MB"],
      [".TSLN", "noise.tsln", noise, "File is not a screenplay file"],
    ] as const) {
      const file = join(app.dir, name);
      writeFileSync(file, bytes);
      await browser.$(`button=${button}`).click();
      await browser.$("#file_input").addValue(file);
      await waitFor(`the refusal of ${name}`, async () => (await message()) === refusal || undefined, 20_000);
      // Given time to do harm, the document stays as it was.
      await sleep(1500);
      expect(await shownElements(browser)).toEqual(before);
    }
    await browser.deleteSession().catch(() => undefined);

    const locked = await startApp({ seed: seedWith(true) });
    // A locked draft is shown read-only: its pages, not an editable surface.
    await locked.browser.$("#contentEditable .page").waitForExist({ timeout: 30_000 });
    await locked.browser.$("#export-menu .widget-content").waitForExist({ timeout: 10_000 });
    const disabled = await locked.browser.execute(() =>
      ["imports", "exports"].map((list) => Array.from(document.querySelectorAll<HTMLButtonElement>(`#${list} button`), (button) => button.disabled)),
    );
    expect(disabled).toEqual([[true, true, true], [false, false, false, false]]);
  });
});
