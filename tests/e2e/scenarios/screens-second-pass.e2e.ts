// A writer's day in the workspace: every key lands where the writer types,
// a search changes nothing, a rename reaches every cue, a locked draft stays
// as it was, the goals count only writing, and the page stays clear of the
// side panel at small windows and large zooms.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import { readScriptFile, readStore, scriptFilePath, seedOfflineUser, settingsStorePath, writeStore } from "../lib/app-data";
import { element, elementsOf, script } from "../lib/documents";
import { Key, caretToEnd, chord, shownElements, typeText, waitForEditor } from "../lib/editor";
import { runnerEnv, sleep, waitFor } from "../lib/processes";
import { answerFileDialog, shownWindows, waitForNewWindow } from "../lib/native-dialogs";
import { appOutput, startApp, type AppSession } from "../lib/session";

type Settings = Record<string, any>;

/** A device with one script open in the editor, its settings changed by `adjust`. */
function seedWith(document: unknown, adjust: (settings: Settings) => void = () => {}) {
  return (appData: string) => {
    const user = seedOfflineUser(appData, { document });
    const path = settingsStorePath(appData, user.userId);
    const entries = Object.fromEntries(readStore(path));
    const settings = entries[`settings.${user.scriptId}`] as Settings;
    settings.titlePage.showTitlePage = false;
    adjust(settings);
    writeStore(path, entries);
  };
}

const withRows = (...rows: string[]) => (settings: Settings) => {
  settings.widgetStatus = { ...settings.widgetStatus, ...Object.fromEntries(rows.map((row) => [row, true])) };
};

function failWith(app: AppSession) {
  return (error: Error) => {
    throw new Error(`${error.message}\napplication output:\n${appOutput(app)}`);
  };
}

const storedScript = (app: AppSession) => readScriptFile(scriptFilePath(app.appData, "e2e-writer", "E2eScript001"));
const storedSettings = (app: AppSession) => readStore(settingsStorePath(app.appData, "e2e-writer")).get("settings.E2eScript001") as Settings;
const focusedId = (app: AppSession) => app.browser.execute(() => document.activeElement?.id ?? "");
const inputValue = (app: AppSession, id: string) => app.browser.execute((i: string) => (document.getElementById(i) as HTMLInputElement).value, id);
const texts = async (app: AppSession) => (await shownElements(app.browser)).map((e) => e.text);

/** Saves with Ctrl+S and waits for the note that says so. */
async function save(app: AppSession): Promise<void> {
  await app.browser.execute(() => {
    (document.getElementById("savedMessage") as HTMLElement).style.opacity = "0";
  });
  await chord(app.browser, Key.Ctrl, "s");
  await waitFor("the save", () => app.browser.execute(() => document.getElementById("savedMessage")?.style.opacity === "1") || undefined, 10_000);
}

/** Every text run's format in a stored document. */
function formatsOf(document: unknown): number[] {
  const found: number[] = [];
  const visit = (node: any) => {
    if (node === null || typeof node !== "object") return;
    if (node.type === "text") found.push(node.format);
    for (const value of Object.values(node)) if (typeof value === "object") visit(value);
  };
  visit(document);
  return found;
}

const SCENE = script(
  element("scene", "INT. DINER - NIGHT"),
  element("action", "Two coffees cool on the counter. A letter lies between them."),
  element("character", "MARA"),
  element("dialogue", "You read my letter?"),
  element("character", "JONAH"),
  element("dialogue", "Twice. Then the coffee went cold."),
);

describe("screens, second pass", () => {
  it("keeps the keyboard in the Find field, and a search and Replace All leave no mark in the saved script", async () => {
    const app = await startApp({ seed: seedWith(SCENE, withRows("findReplace")) });
    const { browser } = app;
    const fail = failWith(app);
    await waitForEditor(browser);

    await browser.$("#searchTerm").click();
    await typeText(browser, "coffee");
    // The count follows the term as it is typed.
    expect(await browser.$("#words label span").getText()).toBe("0 of 2");
    await typeText(browser, "\uE007"); // Enter
    await waitFor("the first hit", async () => (await browser.$("#words label span").getText()) === "1 of 2" || undefined, 5000).catch(fail);
    // The hit is drawn over the page, not written into the text.
    expect(await browser.execute(() => (CSS as any).highlights?.has("search-hit") === true)).toBe(true);

    // Back into the script to type, then back into the field.
    await caretToEnd(browser);
    await typeText(browser, " Yes.");
    const written = await texts(app);
    expect(written).toContain("Twice. Then the coffee went cold. Yes.");
    await browser.$("#searchTerm").click();
    await typeText(browser, "s");
    await typeText(browser, "better");
    expect(await inputValue(app, "searchTerm")).toBe("coffeesbetter");
    expect(await browser.$("#words label span").getText()).toBe("");
    await chord(browser, Key.Ctrl, "a");
    await typeText(browser, "letter");
    expect(await focusedId(app)).toBe("searchTerm");
    expect(await inputValue(app, "searchTerm")).toBe("letter");
    expect(await browser.$("#words label span").getText()).toBe("0 of 2");
    await sleep(500);
    expect(await texts(app)).toEqual(written);

    // Replace all, save: the file holds the new words and no search mark.
    await browser.$("#replaceTerm").click();
    await typeText(browser, "note");
    await browser.$("#words .replace-all").click();
    await waitFor("the replacement", async () => (await browser.$("#replaceMessage").getText()) === "Replaced 2/2" || undefined, 5000).catch(fail);
    // The replacement did not take the keyboard into the script.
    expect(await focusedId(app)).not.toBe("contentEditable");
    await save(app).catch(fail);
    const stored = storedScript(app);
    expect(elementsOf(stored).map(([, text]) => text)).toContain("Two coffees cool on the counter. A note lies between them.");
    expect(formatsOf(stored).filter((format) => (format & 16) !== 0)).toEqual([]);
  });

  it("lands every key: after PAGE BREAK, and after an import", async () => {
    const app = await startApp({ seed: seedWith(SCENE, withRows("importExport")) });
    const { browser } = app;
    const fail = failWith(app);
    await waitForEditor(browser);

    await caretToEnd(browser);
    await browser.$("#element-page_break").click();
    await typeText(browser, "INT. FERRY CABIN - NIGHT");
    await waitFor("the typed heading", async () => (await texts(app)).includes("INT. FERRY CABIN - NIGHT") || undefined, 5000).catch(fail);
    const afterBreak = (await shownElements(browser)).slice(-2).map((e) => [e.page, e.text]);
    expect(afterBreak[afterBreak.length - 1]).toEqual([1, "INT. FERRY CABIN - NIGHT"]);

    // An export that cannot be written (procfs takes no new file, even from
    // root) says so in the row, and the buttons stay in view below the message.
    const before = shownWindows();
    await browser.$("button=.FOUNTAIN").click();
    const dialog = await waitForNewWindow(before, "the save dialog").catch(fail);
    await answerFileDialog(dialog, "/proc/ferry.fountain");
    await browser.$("#export-menu h6.failure").waitForExist({ timeout: 20_000 }).catch(fail);
    await sleep(700); // the row's height transition
    const row = await browser.execute(() => {
      const box = document.querySelector("#export-menu .widget-content")!.getBoundingClientRect();
      const buttons = Array.from(document.querySelectorAll("#exports button"), (button) => button.getBoundingClientRect().bottom);
      return { bottom: box.bottom, lowest: Math.max(...buttons), message: document.querySelector("#export-menu h6")!.textContent };
    });
    expect(row.message).toMatch(/^The export could not be written/);
    expect(row.lowest).toBeLessThanOrEqual(row.bottom);
    mkdirSync(join(dirname(runnerEnv("E2E_APP")), "screenshots"), { recursive: true });
    await browser.saveScreenshot(join(dirname(runnerEnv("E2E_APP")), "screenshots", "export-failed.png"));
    // The dialog has closed: the keys land in the script again.
    await typeText(browser, " Still here.");
    await waitFor("the keys after the refusal", async () => (await texts(app)).includes("INT. FERRY CABIN - NIGHT Still here.") || undefined, 5000).catch(fail);

    // An import through the row's button, then the writer types on at the caret.
    const fountain = join(app.dir, "boat.fountain");
    writeFileSync(fountain, "EXT. DECK - DAWN\n\nGulls over the wake.\n");
    await browser.$("button=.FOUNTAIN/.TXT").click();
    await browser.$("#file_input").addValue(fountain);
    await waitFor("the imported scene", async () => (await texts(app)).includes("Gulls over the wake.") || undefined, 20_000).catch(fail);
    await typeText(browser, " AGAIN");
    await waitFor("the keys after the import", async () => (await texts(app)).some((text) => text.endsWith("AGAIN")) || undefined, 5000).catch(fail);
    expect(await browser.execute(() => document.activeElement?.id)).toBe("contentEditable");
  });

  it("renames a character in every cue, inside a dual dialogue too", async () => {
    const dual = {
      type: "dual_dialogue",
      lines: 3,
      screenplayElements: [
        { element: "character", html: "MARA" },
        { element: "dialogue", html: "Now." },
        { element: "character", html: "JONAH" },
        { element: "dialogue", html: "Not now." },
      ],
      screenplayElementsJSON: [element("character", "MARA"), element("dialogue", "Now."), element("character", "JONAH"), element("dialogue", "Not now.")],
    };
    const document = script(element("character", "MARA"), element("dialogue", "Ready?"), dual, element("action", "They run."));
    const app = await startApp({ seed: seedWith(document, withRows("characters")) });
    const { browser } = app;
    const fail = failWith(app);
    await waitForEditor(browser);

    const row = await waitFor(
      "MARA in the character list",
      async () => {
        const rows = await browser.$$("#characters li");
        for (const candidate of rows) if ((await candidate.$(".character-name").getText()) === "MARA") return candidate;
        return undefined;
      },
      10_000,
    ).catch(fail);
    await row.$(".dropdownBtn").click();
    await row.$('[aria-label="Edit"]').click();
    const name = await row.$(".character-details input");
    await name.click();
    await chord(browser, Key.Ctrl, "a");
    await typeText(browser, "MARIA");
    await row.$('[aria-label="Confirm"]').click();
    await waitFor("the renamed cues", async () => (await texts(app)).filter((text) => text === "MARIA").length === 1 || undefined, 5000).catch(fail);

    await save(app).catch(fail);
    const cues = elementsOf(storedScript(app)).filter(([type]) => type === "character").map(([, text]) => text);
    expect(cues).toEqual(["MARIA", "MARIA", "JONAH"]);
  });

  it("keeps a locked draft as it was: its settings read-only, no undo, nothing saved", async () => {
    const app = await startApp({
      seed: seedWith(SCENE, (settings) => {
        settings.locked = true;
        settings.lastModified = "2025-01-05T15:07:00.000Z";
      }),
    });
    const { browser } = app;
    const fail = failWith(app);
    await browser.$("#contentEditable .page").waitForExist({ timeout: 30_000 });
    await waitFor("the splash to go", () => browser.execute(() => !document.querySelector(".fullScreen")) || undefined, 30_000);
    const before = storedSettings(app);
    expect(await browser.$("#undo").isEnabled()).toBe(false);
    expect(await browser.$("#redo").isEnabled()).toBe(false);

    await browser.$("#settings").click();
    await browser.$("#settingsMenu.visible").waitForExist({ timeout: 5000 });
    const state = await browser.execute(() => ({
      notes: Array.from(document.querySelectorAll("#settingsMenu .locked-note"), (note) => note.textContent),
      title: document.getElementById("title")!.matches(":disabled"),
      zoom: document.getElementById("120zoon")!.matches(":disabled"),
      margin: document.getElementById("topPageMargin")!.matches(":disabled"),
      theme: document.getElementById("darkModeCheck")!.matches(":disabled"),
    }));
    expect(state.notes).toHaveLength(2);
    expect(state.notes[0]).toMatch(/locked/);
    expect(state).toMatchObject({ title: true, zoom: true, margin: true, theme: false });
    mkdirSync(join(dirname(runnerEnv("E2E_APP")), "screenshots"), { recursive: true });
    await browser.saveScreenshot(join(dirname(runnerEnv("E2E_APP")), "screenshots", "locked-settings.png"));
    await browser.$("#closeSettings").click();
    await browser.$("#settingsMenu").waitForExist({ timeout: 10_000, reverse: true }).catch(fail);

    await chord(browser, Key.Ctrl, "s");
    await sleep(1500);
    const after = storedSettings(app);
    expect(after.lastModified).toBe(before.lastModified);
    expect(after.version).toBe(before.version);
    expect(after.titlePage).toEqual(before.titlePage);
    expect(after.pages).toEqual(before.pages);
  });

  it("counts no imported words as written today, and counts the words typed after", async () => {
    const app = await startApp({
      // The scene holds 26 words, all there at the day's start.
      seed: seedWith(SCENE, (settings) => {
        withRows("importExport")(settings);
        const now = new Date();
        settings.goals = { ...settings.goals, today: `${now.getMonth() + 1}/${now.getDate()}/${now.getFullYear()}`, initWords: 26, wordsToday: 0 };
      }),
    });
    const { browser } = app;
    const fail = failWith(app);
    await waitForEditor(browser);
    const wordsToday = () => browser.execute(() => document.querySelector(".stat h6")?.textContent ?? "");

    await caretToEnd(browser);
    const fountain = join(app.dir, "act-two.fountain");
    writeFileSync(fountain, `${Array.from({ length: 40 }, (_, k) => `INT. ROOM ${k} - DAY\n\nShe waits by the window for the rain to stop.\n`).join("\n")}`);
    await browser.$("button=.FOUNTAIN/.TXT").click();
    await browser.$("#file_input").addValue(fountain);
    await waitFor("the imported scenes", async () => (await texts(app)).includes("INT. ROOM 39 - DAY") || undefined, 30_000).catch(fail);
    await typeText(browser, " Two more");
    await waitFor("the day's words", async () => ((await wordsToday()) === "2wordstoday" ? true : undefined), 15_000).catch(async (error) => {
      throw new Error(`${error.message}: the ring shows ${await wordsToday()}`);
    });
  });

  it.each([
    ["800x600", 800, 600, 100],
    ["120 % in 1400 px", 1400, 800, 120],
  ])("keeps the page clear of the side panel at %s", async (name, width, height, zoom) => {
    const long = script(
      element("scene", "INT. DINER - NIGHT"),
      element("action", "A long line of action that runs to the right margin of the page and wraps around to the next line."),
      element("character", "MARA"),
      element("dialogue", "You read my letter?"),
      element("transition", "CUT TO:"),
    );
    const app = await startApp({
      seed: seedWith(long, (settings) => {
        settings.pages.zoom = zoom;
        settings.widgetStatus = { ...settings.widgetStatus, findReplace: true };
      }),
    });
    const { browser } = app;
    await waitForEditor(browser);
    await browser.setWindowSize(width, height);
    await sleep(1500);
    const folder = join(dirname(runnerEnv("E2E_APP")), "screenshots");
    mkdirSync(folder, { recursive: true });
    for (const dark of [false, true]) {
      await browser.execute((on: boolean) => {
        const root = document.documentElement.style;
        root.setProperty("--white", on ? "#333" : "#FFF");
        root.setProperty("--gray", on ? "#FFF" : "#474350");
        root.setProperty("--black", on ? "#FFF" : "#000");
      }, dark);
      await sleep(600);
      const layout = await browser.execute(() => {
        const page = document.querySelector("#contentEditable .page")!.getBoundingClientRect();
        const panel = document.getElementById("right")!.getBoundingClientRect();
        const cut = Array.from(document.querySelectorAll(".transition")).map((t) => t.getBoundingClientRect().right);
        return { window: innerWidth, pageRight: page.right, panelLeft: panel.left, transitionRight: Math.max(...cut) };
      });
      expect(layout.window).toBe(width);
      expect(layout.pageRight).toBeLessThanOrEqual(layout.panelLeft);
      expect(layout.transitionRight).toBeLessThanOrEqual(layout.panelLeft);
      const file = join(folder, `page-beside-panel-${name.replace(/[^0-9a-z]+/gi, "-")}-${dark ? "dark" : "light"}.png`);
      await browser.saveScreenshot(file);
    }
  });
});
