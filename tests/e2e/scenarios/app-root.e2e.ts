import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import { APP_STORE, writeStore } from "../lib/app-data";
import { runnerEnv, waitFor } from "../lib/processes";
import { untilSplash, type SplashState } from "../lib/screens";
import { startApp, type AppSession } from "../lib/session";
import { activate, startWindowManager, windowOf, windowState } from "../lib/window-manager";

// Screenshots to look at, beside the executable (build/screenshots/).
function screenshotPath(name: string): string {
  const folder = join(dirname(runnerEnv("E2E_APP")), "screenshots");
  mkdirSync(folder, { recursive: true });
  return join(folder, name);
}

const untilState = (app: AppSession, what: string, test: (state: SplashState) => boolean, timeoutMs = 20_000) =>
  untilSplash(app.browser, what, test, timeoutMs);

describe("application root", () => {
  it.each([
    ["light", null],
    ["dark", { themeColor: "blue", backgroundImage: "darkDots", darkMode: true }],
  ])("starts a new device to the sign-in view behind its splash (%s theme)", async (theme, stored) => {
    const app = await startApp({ seed: (appData) => stored && writeStore(join(appData, APP_STORE), stored) });

    // The splash is up before any view, and the view mounts under it.
    const early = await untilState(app, "the splash", (s) => s.splash);
    expect(early.status).not.toBeNull();
    const under = await untilState(app, "the sign-in view under the splash", (s) => s.view !== "");
    expect(under).toMatchObject({ view: "login", splash: true, opacity: "1" });
    // No update server answers here: the check's failure is what the splash says.
    expect(under.status).toMatch(/^Update check failed: /);
    expect(under.white).toBe(stored ? "#333" : "#FFF");
    await app.browser.saveScreenshot(screenshotPath(`splash-${theme}.png`));

    await untilState(app, "the splash to go", (s) => !s.splash, 15_000);
    await app.browser.saveScreenshot(screenshotPath(`title-bar-${theme}.png`));
  });

  it("minimises, maximises and closes the real window from the title bar", async () => {
    const app = await startApp();
    await startWindowManager(app.dir);
    const { browser } = app;
    await untilState(app, "the splash to go", (s) => s.view === "login" && !s.splash, 20_000);
    const pid = Number(readFileSync(join(app.dir, "app.pid"), "utf8"));
    const id = await windowOf(app.dir, pid, "Tessolane Screenwriting");

    await browser.$("#titlebar-maximize").click();
    await waitFor("the window to be maximised", async () => (await windowState(app.dir, id)).maximized);
    await browser.$("#titlebar-maximize").click();
    await waitFor("the window to be restored", async () => !(await windowState(app.dir, id)).maximized);

    // A hidden page does not paint, and the driver may hold the click's answer
    // until it does: the window is brought back before the answer is awaited.
    const minimised = browser.$("#titlebar-minimize").click();
    await waitFor("the window to be minimised", async () => (await windowState(app.dir, id)).hidden);
    await waitFor("the window to come back", async () => {
      await activate(app.dir, id);
      return !(await windowState(app.dir, id)).hidden;
    });
    await minimised;

    // The click gets no answer: the page goes away with the window.
    await browser.$("#titlebar-close").click().catch(() => undefined);
    expect(await app.waitForExit()).toBe(0);
  });
});
