import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { TestService } from "../../service/test-service";
import { readScriptFile, readStore, scriptFilePath, seedOfflineUser, settingsStorePath, writeStore } from "../lib/app-data";
import { Key, caretToEnd, chord, press, typeText, waitForEditor } from "../lib/editor";
import { EMPTY_SCRIPT as DOC } from "../lib/documents";
import { answerFileDialog, shownWindows, waitForNewWindow } from "../lib/native-dialogs";
import { sleep, waitFor } from "../lib/processes";
import { artifactFolder, clickText, drag, screenPoint, texts, waitForLibrary } from "../lib/screens";
import { startService } from "../lib/service";
import { startApp, type AppSession } from "../lib/session";

async function screenshot(app: AppSession, name: string): Promise<void> {
  await app.browser.saveScreenshot(join(artifactFolder("library"), `${name}.png`));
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
      await waitForLibrary(app.browser);
      // The seeded screenplay reaches the service at the first synchronisation.
      await waitFor("the first synchronisation", () => account.screenplays.has("E2eScript001"), 20_000);
      await waitFor("the cloud icon to settle", () => browser.execute(() => !!document.querySelector("#cloudStatus.good .tabler-icon-cloud-check")));

      await clickText(app.browser, ".mini-title-card", "New Screenplay");
      await waitFor("the new screenplay's card", async () => (await texts(app.browser, ".title-card .title")).includes("Untitled"));
      await clickText(app.browser, ".mini-title-card", "New Folder");
      await waitFor("the new folder's card", async () => (await texts(app.browser, ".folder-card .title")).includes("New Folder"));
      await screenshot(app, "1-library-light");

      await drag(await screenPoint(app.browser, ".title-card", "Untitled"), await screenPoint(app.browser, ".folder-card", "New Folder"));
      await waitFor("the screenplay to be filed", async () => (await texts(app.browser, ".folder-card .revision"))[0] === "1 screenplay");
      expect(await texts(app.browser, ".title-card .title")).toEqual(["End To End"]);

      await clickText(app.browser, ".folder-card", "New Folder");
      await waitFor("the folder's screenplay", async () => (await texts(app.browser, "#screenplayInfo h1"))[0] === "Untitled");
      expect(await texts(app.browser, "#folderRoute")).toEqual(["New Folder/"]);
      expect(await texts(app.browser, ".mini-title-card .title")).toEqual(["New Screenplay", "Exit New Folder"]);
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
      await waitForLibrary(app.browser);
      // The library opens inside the folder of the open script; the download lies at the top level.
      await waitFor("the folder of the open script", async () => (await texts(app.browser, "#folderRoute"))[0] === "New Folder/");
      await clickText(app.browser, ".mini-title-card", "Exit");
      await waitFor("the downloaded screenplay", async () => (await texts(app.browser, ".title-card .title")).includes("From Another Desk"), 20_000);
      await screenshot(app, "3-after-sync-light");

      // The service holds what was written, filed in its folder.
      await waitFor("the service's copy", () => JSON.stringify(account.screenplays.get(id)?.screenplay ?? "").includes("int. archive - night"));
      expect(account.screenplays.get(id)!.settings.folderId).toBe(folderId);
      expect(account.folders.get(folderId)?.name).toBe("New Folder");

      // Export the draft as a PDF through the save dialog.
      await clickText(app.browser, ".folder-card", "New Folder");
      await waitFor("the folder's screenplay", async () => (await texts(app.browser, "#screenplayInfo h1"))[0] === "Untitled");
      const pdf = join(app.dir, "Untitled draft.pdf");
      const before = shownWindows();
      await clickText(app.browser, ".revisionList button", "Export PDF");
      await answerFileDialog(await waitForNewWindow(before, "the save dialog"), pdf);
      await waitFor("the PDF", () => existsSync(pdf) && readFileSync(pdf).subarray(-8).toString("latin1").includes("%%EOF"), 20_000);
      const printed = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
      expect(printed).toContain("INT. ARCHIVE - NIGHT");
      expect(printed).toContain("Untitled");
      await screenshot(app, "4-after-export-light");
    } finally {
      await service.close();
    }
  });

  it("draws a long list's first cards at once and the rest as the column scrolls to them", async () => {
    const FOLDERS = 200;
    const app = await startApp({
      seed: (appData) => {
        const { userId } = seedOfflineUser(appData, { document: DOC, record: { appView: "profile" } });
        const path = settingsStorePath(appData, userId);
        const when = new Date().toISOString();
        const folders = Object.fromEntries(
          Array.from({ length: FOLDERS }, (_, i) => [`folder.LONGLIST${String(i).padStart(4, "0")}`, { name: `Folder ${String(i).padStart(3, "0")}`, lastModified: when }]),
        );
        writeStore(path, { ...Object.fromEntries(readStore(path)), ...folders });
      },
    });
    const { browser } = app;
    await waitForLibrary(browser);
    const cards = () => browser.execute(() => document.querySelectorAll(".folder-card, .title-card").length);
    await waitFor("the first cards", async () => (await cards()) > 0);
    const first = await cards();
    // Fewer than the whole list, and enough to fill the column.
    expect(first).toBeLessThan(FOLDERS + 1);
    expect(await browser.execute(() => document.getElementById("left-container")!.scrollHeight > 2 * window.innerHeight)).toBe(true);
    // Scrolled to its end again and again, the column ends with every card and the last folder.
    await waitFor(
      "every card",
      async () => {
        await browser.execute(() => {
          const column = document.getElementById("left-container")!;
          column.scrollTop = column.scrollHeight;
        });
        return (await cards()) === FOLDERS + 1;
      },
      20_000,
      200,
    );
    expect((await texts(browser, ".folder-card .title")).at(-1)).toBe("Folder 199");
    expect(await browser.execute(() => document.querySelector(".more-cards"))).toBeNull();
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
    await waitForLibrary(app.browser);
    await waitFor("the selected screenplay", async () => (await texts(app.browser, "#pageLine"))[0]?.startsWith("2.8 pages | Last saved "));
    await waitFor("the folder card", async () => (await texts(app.browser, ".folder-card .revision"))[0] === "1 screenplay");
    await sleep(2200); // the fade-in
    await screenshot(app, "5-library-dark");
    await clickText(app.browser, ".btnContainer span", "Edit Displayed Info");
    await clickText(app.browser, ".dropdown-button", "by");
    await waitFor("the by-line choices", async () => (await texts(app.browser, ".dropdown-item")).length === 4);
    await screenshot(app, "6-editing-dark");
    await clickText(app.browser, ".dropdown-item", "Written by");
    await clickText(app.browser, ".btnContainer span", "Save Edits");
    await waitFor("the new by-line", async () => (await texts(app.browser, "#screenplayInfo h3"))[0]?.startsWith("Written by"));
    await clickText(app.browser, ".btnContainer span", "Delete Screenplay");
    await waitFor("the popup", async () => (await texts(app.browser, "#popup h4"))[0] === "Delete End To End?");
    await screenshot(app, "7-popup-dark");
  });
});
