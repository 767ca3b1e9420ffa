import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { newUserRecord } from "../../../frontend/records/user-record";
import { APP_STORE, decryptRecord, encryptRecord, readStore, settingsStorePath, writeStore } from "../lib/app-data";
import { waitFor } from "../lib/processes";
import { screenshotFolder, waitForView } from "../lib/screens";
import { startService } from "../lib/service";
import { startApp } from "../lib/session";

// Looked at by a person: build/screenshots/ beside the executable.
const screenshot = (browser: WebdriverIO.Browser, name: string) => browser.saveScreenshot(join(screenshotFolder(), name));

function storedRecord(appData: string, userId: string): Record<string, unknown> {
  const global = readStore(settingsStorePath(appData, userId)).get("global") as { tsln: string };
  return decryptRecord(global.tsln);
}

describe("sign-in view", () => {
  it("signs in with the token of a link that a second launch hands over", async () => {
    const service = await startService();
    const account = service.addUser({ email: "link@example.test", name: "Lin" });
    Object.assign(account, { theme_color: "green", dark_mode: false, background_image: "dots" });
    const app = await startApp();
    const { browser, appData } = app;
    await waitForView(browser, "login");
    await screenshot(browser, "sign-in-light.png");

    const token = service.tokenFor(account);
    const second = await app.launchAgain([`tessolane-auth://signin?token=${token}`]);
    expect(second.code).toBe(0);
    await waitForView(browser, "profile");

    const device = readStore(join(appData, APP_STORE));
    expect(device.get("user")).toBe(account.id);
    expect([device.get("themeColor"), device.get("backgroundImage"), device.get("darkMode")]).toEqual(["green", "dots", false]);
    expect(storedRecord(appData, account.id)).toMatchObject({ id: account.id, email: "link@example.test", name: "Lin", token, appView: "profile" });
    await waitFor("the version report", () => account.notifiedVersion ?? undefined);
  });

  it("shows the form in the dark sign-in theme, the service's refusal, and works offline as a stored user", async () => {
    const service = await startService();
    service.addUser({ email: "dana@example.test", password: "right" });
    const userId = "dana-id";
    const app = await startApp({
      seed: (appData) => {
        // Dana has worked on this device before and signed out.
        const record = { ...newUserRecord(), id: userId, email: "Dana@Example.test", name: "Dana", appView: "profile", darkMode: true };
        const { currentId, ...sealed } = record;
        writeStore(join(appData, APP_STORE), {
          user: null,
          storedUsers: [userId],
          deviceId: "E2eDevice",
          themeColor: "purple",
          backgroundImage: "darkWaves",
          darkMode: true,
        });
        writeStore(settingsStorePath(appData, userId), { global: { currentId, tsln: encryptRecord(sealed) } });
        writeStore(join(appData, userId, ".characters.tslnx"), {});
        mkdirSync(join(appData, userId, "scripts"), { recursive: true });
      },
    });
    const { browser, appData } = app;
    await waitForView(browser, "login");
    await waitFor("the user's bubble", () => browser.execute(() => document.querySelector(".userBubble h3")?.textContent || null));

    await browser.$("#email").setValue("dana@example.test");
    await browser.$("#password").setValue("wrong");
    await browser.$("button=Sign In").click();
    await waitFor("the refusal", () => browser.execute(() => document.getElementById("flash-message")?.textContent || null));
    expect(await browser.$("#flash-message").getText()).toBe("Invalid email or password");
    await screenshot(browser, "sign-in-dark.png");

    await browser.$("a=Use offline").click();
    await waitForView(browser, "profile");
    expect(readStore(join(appData, APP_STORE)).get("user")).toBe(userId);
    expect(storedRecord(appData, userId)).toMatchObject({ token: "", email: "Dana@Example.test" });
  });
});
