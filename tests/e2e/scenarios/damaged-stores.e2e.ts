// Store files damaged between runs (cut short, garbled, emptied): the bytes
// are kept under another name, the writer's library lists every script file
// again with a notice, and a writer who worked on this device before can
// still "Use offline".
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { APP_STORE, readStore, scriptFilePath, seedOfflineUser, settingsStorePath, writeScriptFile, writeStore } from "../lib/app-data";
import { element, script } from "../lib/documents";
import { waitFor } from "../lib/processes";
import { artifactFolder, texts, waitForLibrary, waitForView } from "../lib/screens";
import { startApp } from "../lib/session";
import { newScriptSettings } from "../../../frontend/records/script-settings";

const damages: [string, (bytes: Buffer) => Buffer][] = [
  ["cut short", (bytes) => bytes.subarray(0, Math.floor(bytes.length / 2))],
  ["garbled", (bytes) => Buffer.concat([bytes.subarray(0, 20), Buffer.from([0, 0xff, 0xfe, 0x13]), bytes.subarray(40)])],
  ["emptied", () => Buffer.alloc(0)],
];

const keptCopies = (folder: string, name: string) => readdirSync(folder).filter((file) => file.startsWith(`${name}.unreadable-`));

const threeCards = (browser: WebdriverIO.Browser) =>
  waitFor("three cards", async () => {
    const shown = await texts(browser, ".title-card .title");
    return shown.length === 3 ? shown : null;
  });

// Three screenplays of the writer, each with its script file; the library is shown at start.
function seedLibrary(appData: string) {
  const user = seedOfflineUser(appData, { document: script(element("shot", "FADE IN:")), record: { appView: "profile" } });
  const titles: Record<string, string> = { [user.scriptId]: "End To End" };
  const entries: Record<string, unknown> = Object.fromEntries(readStore(settingsStorePath(appData, user.userId)));
  for (const [id, title] of [["HarbourNight", "Harbour Night"], ["KitchenSixAM", "Kitchen Six"]]) {
    const settings = newScriptSettings();
    settings.baseId = id;
    settings.titlePage.title = title;
    entries[`settings.${id}`] = settings;
    titles[id] = title;
    writeScriptFile(scriptFilePath(appData, user.userId, id), script(element("scene", `INT. ${title.toUpperCase()} - NIGHT`)));
  }
  writeStore(settingsStorePath(appData, user.userId), entries);
  return { ...user, titles };
}

describe("a damaged library index", () => {
  it.each(damages)("%s: every script file is in the library again, with a notice, and the damaged file is kept", async (how, damage) => {
    let seeded!: ReturnType<typeof seedLibrary>;
    let damaged!: Buffer;
    const app = await startApp({
      seed: (appData) => {
        seeded = seedLibrary(appData);
        const index = settingsStorePath(appData, seeded.userId);
        damaged = damage(readFileSync(index));
        writeFileSync(index, damaged);
      },
    });
    const { browser, appData } = app;
    await waitForLibrary(browser);
    const notice = await waitFor("the notice that the library was rebuilt", () =>
      browser.execute(() => document.querySelector(".root-notice p")?.textContent || null),
    );
    expect(notice).toContain("could not be read, so it was rebuilt");
    await browser.saveScreenshot(join(artifactFolder("damaged-stores"), `library-${how.replace(" ", "-")}.png`));
    await browser.$("#rootNoticeOk").click();

    // Three cards: titles the damaged file still held, "Recovered script" for the rest.
    const cards = await threeCards(browser);
    for (const title of cards) expect([...Object.values(seeded.titles), "Recovered script"]).toContain(title);
    const folder = join(appData, seeded.userId);
    const kept = keptCopies(folder, ".settings.tslnx");
    expect(kept).toHaveLength(1);
    expect(notice).toContain(kept[0]);
    expect(readFileSync(join(folder, kept[0]))).toEqual(damaged);
    // Every script file is still there, and the index names each of them.
    const index = readStore(settingsStorePath(appData, seeded.userId));
    for (const id of Object.keys(seeded.titles)) {
      expect(existsSync(scriptFilePath(appData, seeded.userId, id))).toBe(true);
      expect(index.has(`settings.${id}`), id).toBe(true);
    }
  });
});

describe("a damaged device store", () => {
  it.each(damages)("%s: the writer who worked here before can still use the application offline", async (_, damage) => {
    let seeded!: ReturnType<typeof seedLibrary>;
    let damaged!: Buffer;
    const app = await startApp({
      seed: (appData) => {
        seeded = seedLibrary(appData);
        const store = join(appData, APP_STORE);
        damaged = damage(readFileSync(store));
        writeFileSync(store, damaged);
      },
    });
    const { browser, appData } = app;
    await waitForView(browser, "login");
    await waitFor("the writer's bubble", () => browser.execute(() => document.querySelector(".userBubble h3")?.textContent || null));
    await browser.$("#email").setValue("Writer@Example.test");
    await browser.$("a=Use offline").click();
    await waitForLibrary(browser);
    const cards = await threeCards(browser);
    expect(cards.sort()).toEqual(Object.values(seeded.titles).sort());

    const kept = keptCopies(appData, APP_STORE);
    expect(kept).toHaveLength(1);
    expect(readFileSync(join(appData, kept[0]))).toEqual(damaged);
    const store = await waitFor("the device store written again", () => {
      try {
        const entries = readStore(join(appData, APP_STORE));
        return entries.get("user") === seeded.userId ? entries : null;
      } catch {
        return null;
      }
    });
    expect(store.get("storedUsers")).toEqual([seeded.userId]);
  });
});
