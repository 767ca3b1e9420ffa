// Importing Fountain through the widget in the real web view: the 120-page
// script and a file just under the import limit, each into a new script.
// Figures: how long until the last part is in, and the longest time the
// window went without running a task (a 20 ms timer's longest gap): what a
// writer feels as a freeze. Then how long a 50 MB file takes to be refused.
import { rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { it } from "vitest";
import { IMPORT_LIMIT_BYTES } from "../../frontend/formats/read-picked-file";
import { featureScriptElements } from "../../frontend/tests/fixtures/feature-script";
import { readStore, seedOfflineUser, settingsStorePath, writeStore } from "../../tests/e2e/lib/app-data";
import { caretToEnd, waitForEditor } from "../../tests/e2e/lib/editor";
import { waitFor } from "../../tests/e2e/lib/processes";
import { startApp } from "../../tests/e2e/lib/session";

/** The generated feature script as Fountain, repeated and cut to `bytes`. */
function fountainOf(bytes: number): string {
  const speech = new Set(["dialogue", "parenthetical"]);
  const one = featureScriptElements()
    .map((el) => (speech.has(el.element) ? "\n" : "\n\n") + el.text)
    .join("")
    .concat("\n\n");
  return bytes <= one.length ? one : one.repeat(Math.ceil(bytes / one.length)).slice(0, bytes);
}

const seconds = (ms: number) => `${(ms / 1000).toFixed(1)} s`;

/** A writer with a new script open and the import row shown, and the page's probe. */
async function newScript(): Promise<WebdriverIO.Browser> {
  const app = await startApp({
    seed: (appData) => {
      const user = seedOfflineUser(appData);
      const path = settingsStorePath(appData, user.userId);
      const entries = Object.fromEntries(readStore(path));
      const settings = entries[`settings.${user.scriptId}`] as { widgetStatus: Record<string, boolean> };
      settings.widgetStatus = { ...settings.widgetStatus, importExport: true };
      writeStore(path, entries);
    },
  });
  const { browser } = app;
  await waitForEditor(browser);
  await browser.$("#export-menu .widget-content").waitForExist({ timeout: 10_000 });
  // The last commit's time and the timer's gaps, kept by the page.
  await browser.execute(() => {
    type Editor = { registerUpdateListener(listener: () => void): () => void };
    const probe = window as unknown as { lastCommit: number; gaps: number[] };
    const editor = (document.getElementById("contentEditable") as HTMLElement & { __lexicalEditor: Editor }).__lexicalEditor;
    editor.registerUpdateListener(() => (probe.lastCommit = performance.now()));
    probe.gaps = [];
    let last = performance.now();
    setInterval(() => {
      const now = performance.now();
      probe.gaps.push(now - last);
      last = now;
    }, 20);
  });
  return browser;
}

async function pick(browser: WebdriverIO.Browser, path: string): Promise<void> {
  await browser.$("button=.FOUNTAIN/.TXT").click();
  await browser.$("#file_input").addValue(path);
}

it("imports Fountain files in parts and refuses one past the limit", async () => {
  const lines: string[] = [];
  for (const [name, bytes] of [
    ["the 120-page script", 0],
    ["a file just under the limit", IMPORT_LIMIT_BYTES - 1024],
  ] as const) {
    const browser = await newScript();
    const text = fountainOf(bytes);
    const file = join(tmpdir(), `tsl-import-${process.pid}-${bytes}.fountain`);
    writeFileSync(file, text);
    await caretToEnd(browser);
    const start = await browser.execute(() => {
      (window as unknown as { gaps: number[] }).gaps = [];
      return performance.now();
    });
    await pick(browser, file);
    // In once no commit has come for three seconds.
    const result = await waitFor(
      `the import of ${name}`,
      () =>
        browser.execute((start: number) => {
          const probe = window as unknown as { lastCommit: number; gaps: number[] };
          const now = performance.now();
          if (probe.lastCommit < start + 100 || now - probe.lastCommit < 3000) return undefined;
          return {
            took: probe.lastCommit - start,
            longest: Math.max(...probe.gaps),
            pages: document.querySelectorAll("#contentEditable .page").length,
          };
        }, start),
      600_000,
      500,
    );
    rmSync(file);
    lines.push(
      `  ${name} (${(text.length / 1024).toFixed(0)} KB) into a new script: in after ${seconds(result.took)}, ` +
        `longest stall ${result.longest.toFixed(0)} ms (goal: under 1000 ms), ${result.pages} pages`,
    );
    if (bytes > 0) {
      const huge = join(tmpdir(), `tsl-import-${process.pid}-huge.fountain`);
      writeFileSync(huge, Buffer.alloc(50 * 1024 * 1024, "Rain.\n"));
      const start = Date.now();
      await pick(browser, huge);
      const message = () => browser.execute(() => document.querySelector("#export-menu h6")?.textContent ?? "");
      await waitFor("the refusal", async () => (await message()) !== "" || undefined, 60_000, 50);
      rmSync(huge);
      lines.push(`  a 50 MB file refused after ${Date.now() - start} ms (from the pick, driver included): "${await message()}"`);
    }
    await browser.deleteSession().catch(() => undefined);
  }
  console.log(["import through the widget:", ...lines].join("\n"));
});
