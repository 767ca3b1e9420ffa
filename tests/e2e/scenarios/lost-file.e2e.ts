// A draft whose script file has gone from the disk. The service's copy is the
// writer's text: it opens, and nothing is written over it; without one, the
// blank that opens is not saved until the writer writes in it.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { readScriptFile, readStore, scriptFilePath, seedOfflineUser, settingsStorePath, writeStore } from "../lib/app-data";
import { element, elementsOf, script } from "../lib/documents";
import { shownElements, waitForEditor } from "../lib/editor";
import { sleep, waitFor } from "../lib/processes";
import { artifactFolder, waitForLibrary } from "../lib/screens";
import { startService } from "../lib/service";
import { startApp } from "../lib/session";

const ON_SERVICE = script(
  element("shot", "FADE IN:"),
  element("scene", "INT. ARCHIVE - NIGHT"),
  ...Array.from({ length: 40 }, (_, i) => element("action", `Line ${i + 1} of the only full copy.`)),
);

describe("a lost script file", () => {
  it.each([
    ["opens the service's copy and uploads nothing", true],
    ["opens a blank that is neither saved nor uploaded while untouched", false],
  ])("%s", async (_name, onService) => {
    const service = await startService();
    const account = service.addUser({ email: `lost-file-${onService}@example.test` });
    const savedAt = new Date(Date.now() - 3600_000).toISOString();
    let userId = "";
    let scriptId = "";
    const app = await startApp({
      seed: (appData) => {
        // Saved before (version 5, in step with the cloud), and no file.
        const user = seedOfflineUser(appData, { record: { appView: "profile", token: service.tokenFor(account), cloudSave: true } });
        ({ userId, scriptId } = user);
        const path = settingsStorePath(appData, userId);
        const settings = { ...user.settings, version: 5, lastModified: savedAt, lastCloudSave: savedAt };
        writeStore(path, { ...Object.fromEntries(readStore(path)), [`settings.${scriptId}`]: settings });
        if (onService) {
          account.screenplays.set(scriptId, { settings, screenplay: ON_SERVICE, characters: [], blacklist: [], version: 5, last_modified: savedAt });
        }
      },
    });
    const { browser, appData } = app;
    const scriptPath = scriptFilePath(appData, userId, scriptId);
    const serviceCopy = structuredClone(account.screenplays.get(scriptId));
    await waitForLibrary(browser);
    await waitFor("the synchronisation to settle", () => browser.execute(() => !!document.querySelector("#cloudStatus svg") && !document.querySelector("#cloudStatus .tabler-icon-cloud-sync")), 30_000);

    await (await browser.$(".revisionList .editBtn")).click();
    await waitForEditor(browser);
    const notice = await browser.$(".unreadable-notice");
    await notice.waitForDisplayed({ timeout: 10_000 });
    await browser.saveScreenshot(join(artifactFolder("lost-file"), `${onService ? "1-service-copy" : "2-blank"}-opened.png`));
    const told = await notice.getText();
    const shown = (await shownElements(browser)).map((e) => e.text);
    if (onService) {
      expect(told).toContain("the copy kept in the cloud was opened");
      expect(shown).toEqual(elementsOf(ON_SERVICE).map(([, text]) => text));
      expect(elementsOf(readScriptFile(scriptPath))).toEqual(elementsOf(ON_SERVICE));
    } else {
      expect(told).toContain("could not be found on this computer");
      expect(shown).toEqual(["FADE IN:"]);
    }

    // Back to the library with nothing typed: nothing is saved over any copy.
    await (await browser.$("#profile")).click();
    await waitForLibrary(browser);
    await sleep(1500);
    expect(service.requests.filter((r) => r.path === "save_screenplay")).toEqual([]);
    expect(account.screenplays.get(scriptId)).toEqual(serviceCopy);
    if (onService) expect(elementsOf(readScriptFile(scriptPath))).toEqual(elementsOf(ON_SERVICE));
    else expect(existsSync(scriptPath)).toBe(false);
    expect(readStore(settingsStorePath(appData, userId)).get(`settings.${scriptId}`)).toMatchObject({ version: 5 });
  });
});
