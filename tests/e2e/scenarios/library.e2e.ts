import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import type { TestService } from "../../service/test-service";
import { readScriptFile, readStore, scriptFilePath, seedOfflineUser, settingsStorePath, writeStore } from "../lib/app-data";
import { Key, caretToEnd, chord, press, typeText, waitForEditor } from "../lib/editor";
import { runToEnd, runnerEnv, sleep, waitFor } from "../lib/processes";
import { startService } from "../lib/service";
import { appOutput, startApp, type AppSession } from "../lib/session";

const DOC = { root: { children: [], direction: null, format: "", indent: 0, type: "root", version: 1 } };

function artifacts(): string {
  const dir = join(dirname(runnerEnv("E2E_APP")), "e2e-artifacts", "library");
  mkdirSync(dir, { recursive: true });
  return dir;
}

async function screenshot(app: AppSession, name: string): Promise<void> {
  await app.browser.saveScreenshot(join(artifacts(), `${name}.png`));
}

/** The library on screen, with no splash over it. */
async function waitForLibrary(app: AppSession): Promise<void> {
  await waitFor(
    "the library to be shown",
    () =>
      app.browser.execute(
        () => !!document.getElementById("profileRoot") && !document.querySelector(".fullScreen") && !!document.querySelector(".mini-title-card"),
      ),
    40_000,
    200,
  ).catch((error: Error) => {
    throw new Error(`${error.message}\napplication output:\n${appOutput(app)}`);
  });
}

const texts = (app: AppSession, selector: string) =>
  app.browser.execute((selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent?.trim() ?? ""), selector);

/** Clicks, as the mouse does, the first element that the selector finds whose text starts with the given text. */
async function clickText(app: AppSession, selector: string, text: string): Promise<void> {
  const index = await waitFor(`${selector} "${text}"`, async () => {
    const found = (await texts(app, selector)).findIndex((t) => t.startsWith(text));
    return found >= 0 ? found + 1 : undefined;
  });
  await (await app.browser.$$(selector))[index - 1].click();
}

/** Centre of the first element the selector finds whose text starts with `text`, on the screen. */
async function screenPoint(app: AppSession, selector: string, text: string): Promise<[number, number]> {
  const window = await app.browser.getWindowRect();
  const [x, y] = await app.browser.execute(
    (selector: string, text: string) => {
      const element = [...document.querySelectorAll(selector)].find((e) => (e.textContent ?? "").trim().startsWith(text))!;
      const r = element.getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    },
    selector,
    text,
  );
  return [Math.round(window.x + x), Math.round(window.y + y)];
}

/** Drags with the real mouse, through the X server, as a writer does. */
async function drag(from: [number, number], to: [number, number]): Promise<void> {
  const [ax, ay] = from;
  const [bx, by] = to;
  const steps = [
    `mousemove ${ax} ${ay}`, "sleep 0.2", "mousedown 1", "sleep 0.2",
    `mousemove ${ax + 10} ${ay + 10}`, "sleep 0.2",
    `mousemove ${(ax + bx) >> 1} ${(ay + by) >> 1}`, "sleep 0.2",
    `mousemove ${bx} ${by}`, "sleep 0.3",
    `mousemove ${bx + 2} ${by + 2}`, "sleep 0.3", "mouseup 1",
  ];
  const done = await runToEnd("xdotool", steps.join(" ").split(" "), process.env, join(runnerEnv("E2E_WORK"), "drag"), 15_000);
  if (done.code !== 0) throw new Error(`dragging failed: ${done.stderr}`);
}

/** Answers the save dialog with a path, typed as a user does. */
async function answerSaveDialog(path: string): Promise<void> {
  const out = join(runnerEnv("E2E_WORK"), "xdotool");
  // The file chooser carries the application's name as its title: find it by its role.
  const script =
    'win=""; for i in $(seq 150); do for w in $(xdotool search --onlyvisible --class tessolane-screenwriting); do ' +
    'xprop -id "$w" WM_WINDOW_ROLE | grep -q GtkFileChooserDialog && win=$w && break 2; done; sleep 0.2; done; ' +
    '[ -n "$win" ] && xdotool windowfocus --sync "$win" && sleep 0.5 && xdotool key ctrl+a && ' +
    `xdotool type --delay 15 '${path}' && sleep 0.3 && xdotool key Return`;
  const done = await runToEnd("sh", ["-c", script], process.env, out, 45_000);
  if (done.code !== 0) throw new Error(`answering the save dialog failed: ${done.stderr}`);
}

describe("the library", () => {
  it("manages a screenplay from creation to PDF, in step with the service", async () => {
    const service: TestService = await startService();
    try {
      const account = service.addUser({ email: "library@example.test" });
      const token = service.tokenFor(account);
      let userId = "";
      const app = await startApp({
        seed: (appData) => {
          userId = seedOfflineUser(appData, { document: DOC, record: { appView: "profile", token, cloudSave: true } }).userId;
        },
      });
      const { browser, appData } = app;
      await waitForLibrary(app);
      // The seeded screenplay reaches the service at the first synchronisation.
      await waitFor("the first synchronisation", () => account.screenplays.has("E2eScript001"), 20_000);
      await waitFor("the cloud icon to settle", () => browser.execute(() => !!document.querySelector("#cloudStatus.good .tabler-icon-cloud-check")));

      await clickText(app, ".mini-title-card", "New Screenplay");
      await waitFor("the new screenplay's card", async () => (await texts(app, ".title-card .title")).includes("Untitled"));
      await clickText(app, ".mini-title-card", "New Folder");
      await waitFor("the new folder's card", async () => (await texts(app, ".folder-card .title")).includes("New Folder"));
      await screenshot(app, "1-library-light");

      await drag(await screenPoint(app, ".title-card", "Untitled"), await screenPoint(app, ".folder-card", "New Folder"));
      await waitFor("the screenplay to be filed", async () => (await texts(app, ".folder-card .revision"))[0] === "1 screenplay");
      expect(await texts(app, ".title-card .title")).toEqual(["End To End"]);

      await clickText(app, ".folder-card", "New Folder");
      await waitFor("the folder's screenplay", async () => (await texts(app, "#screenplayInfo h1"))[0] === "Untitled");
      expect(await texts(app, "#folderRoute")).toEqual(["New Folder/"]);
      expect(await texts(app, ".mini-title-card .title")).toEqual(["New Screenplay", "Exit New Folder"]);
      await screenshot(app, "2-inside-folder-light");
      const settingsPath = settingsStorePath(appData, userId);
      const store = readStore(settingsPath);
      const [scriptId] = [...store.entries()].find(
        ([key, value]) => key.startsWith("settings.") && (value as { titlePage: { title: string } }).titlePage.title === "Untitled",
      )!;
      const id = scriptId.slice("settings.".length);
      const folderId = (store.get(scriptId) as { folderId: string }).folderId;
      expect(folderId).toMatch(/^[A-Za-z0-9]{12}$/);

      // Open it, write, save.
      await (await browser.$(".revisionList .editBtn")).click();
      await waitForEditor(browser);
      await caretToEnd(browser);
      await press(browser, Key.Enter);
      await typeText(browser, "int. archive - night");
      await chord(browser, Key.Ctrl, "s");
      const scriptPath = scriptFilePath(appData, userId, id);
      await waitFor("the saved script", () => existsSync(scriptPath) && JSON.stringify(readScriptFile(scriptPath)).includes("int. archive - night"));

      // A screenplay written on another device waits on the service.
      const remote = structuredClone(readStore(settingsPath).get(scriptId)) as Record<string, unknown> & { titlePage: { title: string } };
      remote.titlePage.title = "From Another Desk";
      remote.baseId = "REMOTESCRIPT";
      remote.folderId = "";
      account.screenplays.set("REMOTESCRIPT", {
        settings: remote,
        screenplay: DOC,
        characters: [],
        blacklist: [],
        version: 3,
        last_modified: new Date().toISOString(),
      });

      // Back to the library.
      await (await browser.$("#profile")).click();
      await waitForLibrary(app);
      // The library opens inside the folder of the open script; the download lies at the top level.
      await waitFor("the folder of the open script", async () => (await texts(app, "#folderRoute"))[0] === "New Folder/");
      await clickText(app, ".mini-title-card", "Exit");
      await waitFor("the downloaded screenplay", async () => (await texts(app, ".title-card .title")).includes("From Another Desk"), 20_000);
      await screenshot(app, "3-after-sync-light");

      // The service holds what was written, filed in its folder.
      await waitFor("the service's copy", () => JSON.stringify(account.screenplays.get(id)?.screenplay ?? "").includes("int. archive - night"));
      expect(account.screenplays.get(id)!.settings.folderId).toBe(folderId);
      expect(account.folders.get(folderId)?.name).toBe("New Folder");

      // Export the draft as a PDF through the save dialog.
      await clickText(app, ".folder-card", "New Folder");
      await waitFor("the folder's screenplay", async () => (await texts(app, "#screenplayInfo h1"))[0] === "Untitled");
      const pdf = join(app.dir, "Untitled draft.pdf");
      await clickText(app, ".revisionList button", "Export PDF");
      await answerSaveDialog(pdf);
      await waitFor("the PDF", () => existsSync(pdf) && readFileSync(pdf).subarray(-8).toString("latin1").includes("%%EOF"), 20_000);
      const printed = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
      expect(printed).toContain("INT. ARCHIVE - NIGHT");
      expect(printed).toContain("Untitled");
      await screenshot(app, "4-after-export-light");
    } finally {
      await service.close();
    }
  });

  it("looks right in the dark theme", async () => {
    const app = await startApp({
      seed: (appData) => {
        const { userId, scriptId, settings } = seedOfflineUser(appData, {
          document: DOC,
          record: { appView: "profile", darkMode: true, backgroundImage: "darkConcrete", themeColor: "blue" },
        });
        const path = settingsStorePath(appData, userId);
        const entries = Object.fromEntries(readStore(path));
        const second = structuredClone(settings);
        second.titlePage.title = "A Longer Title That Wraps Over Lines";
        second.baseId = "SECONDSCRIPT";
        second.pageCount = 1;
        second.folderId = "DARKFOLDER01";
        settings.logline = "A writer keeps every draft, and the service keeps them too.";
        settings.pageCount = 2.75;
        writeStore(path, {
          ...entries,
          [`settings.${scriptId}`]: settings,
          "settings.SECONDSCRIPT": second,
          "folder.DARKFOLDER01": { name: "Night Shoots", lastModified: new Date().toISOString() },
        });
      },
    });
    await waitForLibrary(app);
    await waitFor("the selected screenplay", async () => (await texts(app, "#pageLine"))[0]?.startsWith("2.8 pages | Last saved "));
    await waitFor("the folder card", async () => (await texts(app, ".folder-card .revision"))[0] === "1 screenplay");
    await sleep(2200); // the fade-in
    await screenshot(app, "5-library-dark");
    await clickText(app, ".btnContainer span", "Edit Displayed Info");
    await clickText(app, ".dropdown-button", "by");
    await waitFor("the by-line choices", async () => (await texts(app, ".dropdown-item")).length === 4);
    await screenshot(app, "6-editing-dark");
    await clickText(app, ".dropdown-item", "Written by");
    await clickText(app, ".btnContainer span", "Save Edits");
    await waitFor("the new by-line", async () => (await texts(app, "#screenplayInfo h3"))[0]?.startsWith("Written by"));
    await clickText(app, ".btnContainer span", "Delete Screenplay");
    await waitFor("the popup", async () => (await texts(app, "#popup h4"))[0] === "Delete End To End?");
    await screenshot(app, "7-popup-dark");
  });
});
