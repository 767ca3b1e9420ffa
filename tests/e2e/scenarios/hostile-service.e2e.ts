// The application against a web service that cannot be trusted: one that
// hands over a "newer" copy that is garbage, and one that takes requests and
// never answers.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { readScriptFile, readStore, scriptFilePath, seedOfflineUser, settingsStorePath, type SeededUser } from "../lib/app-data";
import { element, elementsOf, script } from "../lib/documents";
import { Key, caretToEnd, chord, press, shownElements, typeText, waitForEditor } from "../lib/editor";
import { waitFor } from "../lib/processes";
import { artifactFolder, texts, waitForLibrary } from "../lib/screens";
import { startService } from "../lib/service";
import { startApp } from "../lib/session";

const LOCAL = script(element("shot", "FADE IN:"), element("action", "The writer's own words."));

describe("a hostile web service", () => {
  it("hands over a garbage newer copy: the local file and the library card stay as they were", async () => {
    const service = await startService();
    const account = service.addUser({ email: "garbage@example.test" });
    let user!: SeededUser;
    const app = await startApp({
      seed: (appData) => {
        user = seedOfflineUser(appData, { document: LOCAL, record: { appView: "profile", token: service.tokenFor(account), cloudSave: true } });
      },
    });
    const { browser, appData } = app;
    const scriptPath = scriptFilePath(appData, user.userId, user.scriptId);
    const settingsPath = settingsStorePath(appData, user.userId);
    const bytesBefore = readFileSync(scriptPath);
    const settingsBefore = readStore(settingsPath).get(`settings.${user.scriptId}`);
    const newer = { characters: [], blacklist: [], version: 99, last_modified: new Date().toISOString() };
    // Settings of no shape the application writes, and a document that is a plain text.
    account.screenplays.set(user.scriptId, { ...newer, settings: { version: "latest", pages: "all" }, screenplay: "gone" });
    for (const id of ["../../evil", "sub/dir"]) {
      account.screenplays.set(id, { ...newer, settings: { ...user.settings, baseId: "EVIL" }, screenplay: LOCAL });
    }

    await waitForLibrary(browser);
    await waitFor("the garbage copy to be fetched", () =>
      service.requests.some((r) => r.path === "download_screenplay" && (r.body as { screenplay_id?: string }).screenplay_id === user.scriptId),
    20_000);
    await waitFor("the synchronisation to end well", () => browser.execute(() => !!document.querySelector("#cloudStatus.good .tabler-icon-cloud-check")), 20_000);
    await browser.saveScreenshot(join(artifactFolder("hostile-service"), "1-library-after-garbage.png"));

    expect(readFileSync(scriptPath)).toEqual(bytesBefore);
    const store = readStore(settingsPath);
    expect(store.get(`settings.${user.scriptId}`)).toEqual(settingsBefore);
    expect([...store.keys()].filter((key) => key.includes("evil") || key.includes("/"))).toEqual([]);
    expect(existsSync(join(appData, "evil.tslnx"))).toBe(false);
    expect(existsSync(join(appData, user.userId, "scripts", "sub"))).toBe(false);
    expect(await texts(browser, ".title-card .title")).toEqual(["End To End"]);
    expect(service.requests.filter((r) => r.path === "download_screenplay").map((r) => (r.body as { screenplay_id: string }).screenplay_id))
      .toEqual([user.scriptId]);

    // Opening refreshes from the service once more, and still opens the writer's text.
    await (await browser.$(".revisionList .editBtn")).click();
    await waitForEditor(browser);
    expect((await shownElements(browser)).map((e) => e.text)).toEqual(["FADE IN:", "The writer's own words."]);
    expect(readFileSync(scriptPath)).toEqual(bytesBefore);
  });

  it("never answers: the writer still opens a local script within 10 s and saves it", async () => {
    const service = await startService();
    const account = service.addUser({ email: "hang@example.test" });
    service.switches.set("*", { hang: true });
    let user!: SeededUser;
    const app = await startApp({
      seed: (appData) => {
        user = seedOfflineUser(appData, { document: LOCAL, record: { appView: "profile", token: service.tokenFor(account), cloudSave: true } });
      },
    });
    const { browser, appData } = app;
    await waitForLibrary(browser);

    const clicked = Date.now();
    await (await browser.$(".revisionList .editBtn")).click();
    await waitForEditor(browser, 10_000);
    expect(Date.now() - clicked).toBeLessThan(10_000);
    expect(service.requests.some((r) => r.path === "get_screenplay_date")).toBe(true);

    await caretToEnd(browser);
    await press(browser, Key.Enter);
    await typeText(browser, "int. hangar - night");
    const saved = Date.now();
    await chord(browser, Key.Ctrl, "s");
    await waitFor("SAVED!", () => browser.execute(() => document.getElementById("savedMessage")?.style.opacity === "1"), 10_000);
    const scriptPath = scriptFilePath(appData, user.userId, user.scriptId);
    await waitFor("the saved script", () => elementsOf(readScriptFile(scriptPath)).some(([, text]) => text === "int. hangar - night"), 10_000);
    const record = await waitFor("the stamped settings record", () => {
      const settings = readStore(settingsStorePath(appData, user.userId)).get(`settings.${user.scriptId}`) as Record<string, unknown>;
      return settings.version === user.settings.version + 1 ? settings : undefined;
    }, 10_000);
    // Stamped locally long before the upload's own limit could have passed.
    expect(Date.now() - saved).toBeLessThan(10_000);
    expect(Date.parse(String(record.lastModified))).toBeGreaterThanOrEqual(saved - 1000);
    expect(record.lastCloudSave).toBe(user.settings.lastCloudSave);
    await browser.saveScreenshot(join(artifactFolder("hostile-service"), "2-saved-while-hanging.png"));
  });
});
