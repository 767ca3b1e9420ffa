// Closing the window with unsaved text, and saves that fail: the text typed
// is written before the process ends, a failed save frees the controls that
// waited on it, and a close whose save fails asks first.
import { renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { readScriptFile, scriptFilePath, seedOfflineUser, type SeededUser } from "../lib/app-data";
import { elementsOf, script, element } from "../lib/documents";
import { Key, caretToEnd, press, typeText, waitForEditor } from "../lib/editor";
import { runToEnd, sleep, waitFor } from "../lib/processes";
import { artifactFolder, waitForView } from "../lib/screens";
import { startApp, type AppSession } from "../lib/session";
import { startWindowManager, windowOf } from "../lib/window-manager";

const LINES = ["Rain hammers the pier.", "A lamp swings in the dark.", "Nobody comes."];

async function typeLines(browser: WebdriverIO.Browser): Promise<void> {
  await caretToEnd(browser);
  for (const line of LINES) {
    await press(browser, Key.Enter);
    await typeText(browser, line);
  }
}

// The title bar's close button, or the window manager's close (Alt+F4 under openbox).
const closes: [string, (app: AppSession) => Promise<void>][] = [
  ["the title bar's close button", (app) => app.browser.$("#titlebar-close").click()],
  [
    "the window manager's close",
    async (app) => {
      const id = await windowOf(app.dir, app.pid(), "Tessolane Screenwriting");
      await runToEnd("xdotool", ["windowactivate", "--sync", id, "key", "--clearmodifiers", "alt+F4"], process.env, join(app.dir, "xdotool"));
    },
  ],
];

/** A writer in the editor under a window manager, three lines typed and not yet saved. */
async function writing(): Promise<{ app: AppSession; user: SeededUser; written: () => string[] }> {
  let user!: SeededUser;
  const app = await startApp({ seed: (appData) => (user = seedOfflineUser(appData, { document: script(element("shot", "FADE IN:")) })) });
  await startWindowManager(app.dir);
  await waitForEditor(app.browser);
  await typeLines(app.browser);
  const written = () => elementsOf(readScriptFile(scriptFilePath(app.appData, user.userId, user.scriptId))).map(([, text]) => text);
  return { app, user, written };
}

describe("closing with unsaved text", () => {
  it.each(closes)("%s at once after typing keeps every word", async (_, close) => {
    const { app, written } = await writing();
    await close(app).catch(() => undefined);
    expect(await app.waitForExit(30_000)).toBe(0);
    expect(written()).toEqual(["FADE IN:", ...LINES]);
  });
});

describe("a page that does not answer", () => {
  it("is closed by the window manager's close all the same, within a few seconds", async () => {
    const { app } = await writing();
    const { browser } = app;
    // The page's only thread is busy for a minute: it can take up nothing.
    await browser.execute(() => {
      setTimeout(() => {
        const end = Date.now() + 60_000;
        while (Date.now() < end);
      }, 100);
    });
    await sleep(500);
    const asked = Date.now();
    await closes[1][1](app);
    expect(await app.waitForExit(20_000)).toBe(0);
    expect(Date.now() - asked).toBeLessThan(15_000);
  });
});

describe("a save that fails", () => {
  it("frees the library button with the notice, and a close asks first: Keep Open keeps everything, and the button leaves once saves work again", async () => {
    const { app, user, written } = await writing();
    const { browser, appData } = app;

    // The scripts folder turns into a file: no script can be written there.
    const scripts = join(appData, user.userId, "scripts");
    renameSync(scripts, `${scripts}.away`);
    writeFileSync(scripts, "not a folder");

    await browser.$("#profile").click();
    await waitFor("the save failure notice", () => browser.execute(() => !!document.querySelector(".save-failed-notice") || null));
    await waitFor("the library button to come back", () => browser.execute(() => !document.querySelector("#profile .spinner") || null));
    await sleep(2500);
    expect(await browser.execute(() => document.getElementById("appRoot")?.dataset.view)).toBe("editor");

    await browser.$("#titlebar-close").click();
    const question = await waitFor("the question before closing", () =>
      browser.execute(() => document.querySelector(".root-notice p")?.textContent || null),
    );
    expect(question).toBe("Your latest changes could not be saved. Close anyway?");
    await browser.saveScreenshot(join(artifactFolder("close-save"), "close-anyway.png"));
    await browser.$("#keepOpen").click();
    await sleep(1000);
    expect(await browser.execute(() => !!document.querySelector(".root-notice"))).toBe(false);
    expect(await browser.execute(() => document.getElementById("contentEditable")?.textContent ?? "")).toContain(LINES[2]);

    // The window manager's close asks the same, and the window waits for the answer.
    await closes[1][1](app);
    await waitFor("the question again", () => browser.execute(() => !!document.querySelector("#keepOpen") || null));
    await sleep(7000);
    expect(await browser.execute(() => !!document.querySelector("#keepOpen"))).toBe(true);
    await browser.$("#keepOpen").click();

    // The disk takes saves again: the button leaves, and a close saves what is new.
    renameSync(scripts, `${scripts}.file`);
    renameSync(`${scripts}.away`, scripts);
    await browser.$("#profile").click();
    await waitForView(browser, "profile");
    expect(written()).toEqual(["FADE IN:", ...LINES]);
  });
});
