// One screenplay written on two devices: this one offline since its last
// cloud save, the other saving to the service meanwhile. Neither text may be
// lost, and a copy of another screenplay under the same id is not taken.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { ServiceUser, TestService } from "../../service/test-service";
import { readScriptFile, readStore, scriptFilePath, seedOfflineUser, settingsStorePath, writeStore } from "../lib/app-data";
import { element, elementsOf, script } from "../lib/documents";
import { waitFor } from "../lib/processes";
import { artifactFolder, texts, waitForLibrary } from "../lib/screens";
import { startService } from "../lib/service";
import { startApp, type AppSession } from "../lib/session";

const HOUR = 3600_000;
const THIS_DEVICE = script(element("shot", "FADE IN:"), element("action", "Written offline on this laptop."));
const OTHER_DEVICE = script(element("shot", "FADE IN:"), element("action", "Written on the desktop, four saves later."));

interface Devices {
  service: TestService;
  account: ServiceUser;
  app: AppSession;
  userId: string;
  scriptId: string;
  /** This device's settings record as seeded. */
  local: Record<string, unknown>;
}

/**
 * This device: version 6, saved here this morning, last saved to the cloud
 * yesterday. The service: version 10 from the other device an hour ago,
 * whose settings name `baseId`.
 */
async function twoDevices(baseIdOnService?: string): Promise<Devices> {
  const service = await startService();
  const account = service.addUser({ email: `two-devices-${Date.now()}@example.test` });
  const now = Date.now();
  let userId = "";
  let scriptId = "";
  let local: Record<string, unknown> = {};
  const app = await startApp({
    seed: (appData) => {
      const user = seedOfflineUser(appData, {
        document: THIS_DEVICE,
        record: { appView: "profile", token: service.tokenFor(account), cloudSave: true },
      });
      ({ userId, scriptId } = user);
      const path = settingsStorePath(appData, userId);
      const entries = Object.fromEntries(readStore(path));
      local = {
        ...user.settings,
        titlePage: { ...user.settings.titlePage, title: "Orbit" },
        version: 6,
        lastModified: new Date(now - 3 * HOUR).toISOString(),
        lastCloudSave: new Date(now - 24 * HOUR).toISOString(),
      };
      writeStore(path, { ...entries, [`settings.${scriptId}`]: local });
      const remote = { ...local, baseId: baseIdOnService ?? scriptId, version: 10, lastModified: new Date(now - HOUR).toISOString() };
      account.screenplays.set(scriptId, {
        settings: remote,
        screenplay: OTHER_DEVICE,
        characters: [],
        blacklist: [],
        version: 10,
        last_modified: remote.lastModified,
      });
    },
  });
  return { service, account, app, userId, scriptId, local };
}

const synchronised = (app: AppSession) =>
  waitFor("the synchronisation to end well", () => app.browser.execute(() => !!document.querySelector("#cloudStatus.good .tabler-icon-cloud-check")), 30_000);

describe("two devices", () => {
  it("keeps the text of each device in the library, and tells the writer once", async () => {
    const { account, app, userId, scriptId } = await twoDevices();
    const { browser, appData } = app;
    await waitForLibrary(browser);
    const notice = await browser.$(".kept-both-notice");
    await notice.waitForDisplayed({ timeout: 30_000 });
    await synchronised(app);
    await browser.saveScreenshot(join(artifactFolder("two-devices"), "1-both-kept.png"));

    const told = await notice.getText();
    expect(told).toContain('"Orbit" was changed on this computer and on another device');
    expect(told).toMatch(/Draft 1 holds the one saved in the cloud, and Draft 2 \(this device, \d+ \w{3} \d\d:\d\d\) holds the one from this computer/);

    // The screenplay's draft holds the other device's text; a second draft beside it holds this one's.
    expect(elementsOf(readScriptFile(scriptFilePath(appData, userId, scriptId)))).toEqual(elementsOf(OTHER_DEVICE));
    const store = readStore(settingsStorePath(appData, userId));
    const drafts = [...store.entries()].filter(([key]) => key.startsWith("settings.")) as [string, Record<string, unknown>][];
    expect(drafts).toHaveLength(2);
    const [keptKey, kept] = drafts.find(([key]) => key !== `settings.${scriptId}`)!;
    const keptId = keptKey.slice("settings.".length);
    expect(kept).toMatchObject({ baseId: scriptId, revision: 2, locked: false, draftNote: expect.stringMatching(/^this device, /) });
    expect(elementsOf(readScriptFile(scriptFilePath(appData, userId, keptId)))).toEqual(elementsOf(THIS_DEVICE));
    expect(store.get(`settings.${scriptId}`)).toMatchObject({ version: 10 });

    // One card, two drafts, each named for what it holds.
    expect(await texts(browser, ".title-card .title")).toEqual(["Orbit"]);
    await (await browser.$(".title-card")).click();
    await waitFor("both drafts listed", async () => (await texts(browser, ".revisionList li span")).length === 2);
    expect((await texts(browser, ".revisionList li span")).map((text) => text.trim())).toEqual([`Draft 2 (${String(kept.draftNote)})`, "Draft 1"]);

    // Both reach the service, and stay there.
    await waitFor("the kept draft on the service", () => account.screenplays.has(keptId), 20_000);
    expect(elementsOf(account.screenplays.get(keptId)!.screenplay as typeof THIS_DEVICE)).toEqual(elementsOf(THIS_DEVICE));
    expect(elementsOf(account.screenplays.get(scriptId)!.screenplay as typeof OTHER_DEVICE)).toEqual(elementsOf(OTHER_DEVICE));

    await (await notice.$("button")).click();
    await waitFor("the notice to close", async () => !(await notice.isExisting()));
  });

  it("refuses a copy of another screenplay under the id: nothing local changes", async () => {
    const { service, account, app, userId, scriptId, local } = await twoDevices("ANOTHERPLAY1");
    const { browser, appData } = app;
    const scriptPath = scriptFilePath(appData, userId, scriptId);
    const bytesBefore = readFileSync(scriptPath);
    await waitForLibrary(browser);
    await waitFor("the copy to be fetched", () => service.requests.some((r) => r.path === "download_screenplay"), 30_000);
    await synchronised(app);
    await browser.saveScreenshot(join(artifactFolder("two-devices"), "2-another-screenplay-refused.png"));

    expect(readFileSync(scriptPath)).toEqual(bytesBefore);
    const store = readStore(settingsStorePath(appData, userId));
    expect([...store.keys()].filter((key) => key.startsWith("settings."))).toEqual([`settings.${scriptId}`]);
    expect(store.get(`settings.${scriptId}`)).toEqual(local);
    expect(await browser.$(".kept-both-notice").isExisting()).toBe(false);
    expect(await texts(browser, ".title-card .title")).toEqual(["Orbit"]);
    expect(elementsOf(account.screenplays.get(scriptId)!.screenplay as typeof OTHER_DEVICE)).toEqual(elementsOf(OTHER_DEVICE));
    expect(service.requests.filter((r) => r.path === "save_screenplay")).toEqual([]);
  });
});
