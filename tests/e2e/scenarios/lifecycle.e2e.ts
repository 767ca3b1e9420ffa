import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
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
      },
      scramble("probe"),
      scramble(JSON.stringify({ kept: true })),
    );
    // What the title bar's close button sends. The window can be gone before
    // WebDriver has this script's answer, so a lost answer is no failure: the
    // exit code and the store file below say whether the close went right.
    await browser
      .execute(() => {
        setTimeout(() => void window.__HOST_BRIDGE__!.invoke("plugin:window|close", { label: "main" }).catch(() => undefined), 0);
      })
      .catch(() => undefined);

    expect(await app.waitForExit()).toBe(0);
    expect(readStore(join(appData, "e2e", ".probe.tslnx")).get("probe")).toEqual({ kept: true });
    // Whatever stores the page opened are whole JSON files too.
    for (const file of storeFiles(appData)) expect(() => readStore(file), file).not.toThrow();
  });

  it("ends in order on SIGTERM, after removing at start what killed writers left", async () => {
    // Temporary files of a writer that died before its rename, and files of
    // the writer's own with names like them.
    const dead = spawnSync("true").pid;
    const hex = "0123456789abcdef";
    const leftovers = [`.app.tslnx.${dead}.0.${hex}.tmp`, `e2e/scripts/.a.tslnx.${dead}.4.${hex}.tmp`];
    const kept = [".notes.tmp", `e2e/scripts/draft.${dead}.0.${hex}.tmp`, `e2e/.b.${dead}.0.${hex}.tmp.txt`];
    const app = await startApp({
      seed: (appData) => {
        mkdirSync(join(appData, "e2e", "scripts"), { recursive: true });
        for (const name of [...leftovers, ...kept]) writeFileSync(join(appData, name), "unfinished");
      },
    });
    const { browser, appData } = app;
    await invokeOk(browser, "plugin:app|version");
    for (const name of leftovers) expect(existsSync(join(appData, name)), name).toBe(false);
    for (const name of kept) expect(existsSync(join(appData, name)), name).toBe(true);

    // An entry set a moment before the signal, with no save asked for.
    await browser.execute(
      async (key: string, value: string) => {
        const bridge = window.__HOST_BRIDGE__!;
        const rid = await bridge.invoke("plugin:store|load", { path: "e2e/.signal.tslnx" });
        await bridge.invoke("plugin:store|set", { rid, key, value });
      },
      scramble("probe"),
      scramble(JSON.stringify({ kept: "after SIGTERM" })),
    );
    process.kill(app.pid(), "SIGTERM");

    expect(await app.waitForExit()).toBe(0);
    expect(readStore(join(appData, "e2e", ".signal.tslnx")).get("probe")).toEqual({ kept: "after SIGTERM" });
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

    // A link opened where no display is known (a terminal, a session
    // script) reaches the page all the same.
    const headless = await app.launchAgain(["tessolane-auth://signin?token=no.display"], {
      DISPLAY: undefined,
      WAYLAND_DISPLAY: undefined,
    });
    expect(headless.code, headless.stderr).toBe(0);

    const events = await waitFor("the deep-link events in the page", async () => {
      const seen = await recordedEvents(browser, "deep-link://new-url");
      return seen.length > 1 ? seen : undefined;
    });
    expect(events).toHaveLength(2);
    expect(events[0]).toMatchObject({
      event: "deep-link://new-url",
      payload: ["tessolane-auth://signin?token=e2e.token.value"],
    });
    expect(events[1]).toMatchObject({ payload: ["tessolane-auth://signin?token=no.display"] });
    // The first instance goes on serving its page.
    expect(await invokeOk(browser, "plugin:app|version")).toBe("0.0.3");
  });
});
