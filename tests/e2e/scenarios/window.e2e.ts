import { describe, expect, it } from "vitest";
import { waitFor } from "../lib/processes";
import { APP_ID, APP_VERSION, startApp } from "../lib/session";

describe("main window", () => {
  it("opens on the embedded page with its script, style sheet and fonts", async () => {
    const { browser } = await startApp();

    // The session is answered by the application itself, not a browser.
    expect(browser.capabilities.browserName).toBe(APP_ID);
    expect(browser.capabilities.browserVersion).toBe(APP_VERSION);

    expect(await browser.getUrl()).toBe("tessolane://localhost/index.html");
    expect(await browser.getTitle()).toBe("Tessolane Screenwriting");
    expect(await browser.getWindowRect()).toMatchObject({ width: 1400, height: 800 });

    const page = await waitFor("the page to render into #root", () =>
      browser.execute(async () => {
        const root = document.getElementById("root");
        if (!root || root.childElementCount === 0) return undefined;
        return {
          scripts: Array.from(document.scripts, (s) => s.src),
          sheets: Array.from(document.styleSheets, (s) => s.href ?? ""),
          sheetRules: Array.from(document.styleSheets, (s) => s.cssRules.length),
          courier: (await document.fonts.load("16px 'Courier Prime'")).map((face) => face.status),
          platform: window.__HOST_OS_INFO__?.platform,
          label: window.__HOST_BRIDGE__?.metadata?.currentWindow.label,
        };
      }),
    );
    expect(page.scripts.length).toBeGreaterThan(0);
    for (const src of page.scripts) expect(src).toMatch(/^tessolane:\/\/localhost\/assets\/.+\.js$/);
    expect(page.sheets.some((href) => /^tessolane:\/\/localhost\/assets\/.+\.css$/.test(href))).toBe(true);
    expect(Math.min(...page.sheetRules)).toBeGreaterThan(0);
    // The font file comes from the embedded table too.
    expect(page.courier).toEqual(["loaded"]);
    expect(page.platform).toBe("linux");
    expect(page.label).toBe("main");
  });
});
