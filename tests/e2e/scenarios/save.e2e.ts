import { existsSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { readScriptFile, readStore, scriptFilePath, seedOfflineUser, settingsStorePath, type SeededUser } from "../lib/app-data";
import { elementsOf } from "../lib/documents";
import { Key, caretToEnd, chord, press, typeText, waitForEditor } from "../lib/editor";
import { waitFor } from "../lib/processes";
import { appOutput, startApp } from "../lib/session";

describe("saving with Ctrl+S", () => {
  it("writes the script file and the settings store, scrambled, to the user's folder", async () => {
    let user!: SeededUser;
    const app = await startApp({ seed: (appData) => (user = seedOfflineUser(appData)) });
    const { browser, appData } = app;
    await waitForEditor(browser);
    await caretToEnd(browser);
    await press(browser, Key.Enter);
    await typeText(browser, "int. lab - night");
    await press(browser, Key.Enter, Key.Tab);
    await typeText(browser, "ada");
    await press(browser, Key.Enter);
    await typeText(browser, "Did it keep?");

    const before = Date.now();
    await chord(browser, Key.Ctrl, "s");

    const scriptPath = scriptFilePath(appData, user.userId, user.scriptId);
    await waitFor(
      `the script file ${scriptPath}`,
      () => existsSync(scriptPath),
      15_000,
    ).catch((error: Error) => {
      throw new Error(`${error.message}\napplication output:\n${appOutput(app)}`);
    });

    expect(elementsOf(readScriptFile(scriptPath))).toEqual([
      ["shot", "FADE IN:"],
      ["scene", "int. lab - night"],
      ["character", "ada"],
      ["dialogue", "Did it keep?"],
    ]);

    // The settings store is saved after the script file; read it once its
    // record carries the new version.
    const key = `settings.${user.scriptId}`;
    const saved = await waitFor("the saved settings record", () => {
      const record = readStore(settingsStorePath(appData, user.userId)).get(key) as Record<string, unknown> | undefined;
      return record && record.version === user.settings.version + 1 ? record : undefined;
    });
    expect(saved.lastModifiedDeviceId).toBe(user.deviceId);
    expect(saved.baseId).toBe(user.scriptId);
    const stamped = Date.parse(String(saved.lastModified));
    expect(stamped).toBeGreaterThanOrEqual(before - 1000);
    expect(stamped).toBeLessThanOrEqual(Date.now() + 1000);
  });
});
