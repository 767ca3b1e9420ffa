import { readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { readStore, scramble } from "../lib/app-data";
import { invokeOk, recordEvents, recordedEvents } from "../lib/page";
import { waitFor } from "../lib/processes";
import { startApp } from "../lib/session";

function storeFiles(folder: string): string[] {
  return readdirSync(folder, { recursive: true, encoding: "utf8" })
    .filter((name) => name.endsWith(".tslnx") && !name.includes("scripts/"))
    .map((name) => join(folder, name));
}

describe("process life", () => {
  it("ends with code 0 when the window closes, with the stores written", async () => {
    const app = await startApp();
    const { browser, appData } = app;
    await invokeOk(browser, "plugin:app|version");

    // An entry set just before closing, with no save asked for: only the
    // delayed save or the save at the end of the run can write it.
    await browser.execute(
      async (key: string, value: string) => {
        const bridge = window.__HOST_BRIDGE__!;
        const rid = await bridge.invoke("plugin:store|load", { path: "e2e/.probe.tslnx" });
        await bridge.invoke("plugin:store|set", { rid, key, value });
        // What the title bar's close button sends; sent once this script has
        // answered, since the page goes away with the window.
        setTimeout(() => void bridge.invoke("plugin:window|close", { label: "main" }).catch(() => undefined), 0);
      },
      scramble("probe"),
      scramble(JSON.stringify({ kept: true })),
    );

    expect(await app.waitForExit()).toBe(0);
    expect(readStore(join(appData, "e2e", ".probe.tslnx")).get("probe")).toEqual({ kept: true });
    // Whatever stores the page opened are whole JSON files too.
    for (const file of storeFiles(appData)) expect(() => readStore(file), file).not.toThrow();
  });

  it("hands a tessolane-auth link from a second launch to the page's listener", async () => {
    const app = await startApp();
    const { browser } = app;
    await recordEvents(browser, "deep-link://new-url");

    // A launch without a link hands over and ends, and delivers nothing.
    const plain = await app.launchAgain([]);
    expect(plain.code).toBe(0);

    const link = "TESSOLANE-AUTH://signin?token=e2e.token.value";
    const second = await app.launchAgain([link]);
    expect(second.code).toBe(0);

    const events = await waitFor("the deep-link event in the page", async () => {
      const seen = await recordedEvents(browser, "deep-link://new-url");
      return seen.length > 0 ? seen : undefined;
    });
    expect(events).toHaveLength(1);
    expect(events[0]).toMatchObject({
      event: "deep-link://new-url",
      payload: ["tessolane-auth://signin?token=e2e.token.value"],
    });
    // The first instance goes on serving its page.
    expect(await invokeOk(browser, "plugin:app|version")).toBe("0.0.3");
  });
});
