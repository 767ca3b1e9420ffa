import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { invokeInPage, invokeOk } from "../lib/page";
import { startApp } from "../lib/session";

describe("command bridge in the real web view", () => {
  it("answers the version and refuses with the host's own texts", async () => {
    const { browser, appData } = await startApp();

    expect(await invokeOk(browser, "plugin:app|version")).toBe("0.0.3");

    const rid = await invokeOk(browser, "plugin:store|load", { path: ".app.tslnx" });
    const outside = join(appData, "..", "elsewhere.bin");
    const refused: [string, Record<string, unknown>, string][] = [
      ["plugin:shell|execute", { program: "sh" }, "Command plugin:shell|execute not allowed by ACL"],
      ["plugin:window|set_title", { title: "x" }, "Command plugin:window|set_title not allowed by ACL"],
      ["plugin:deep-link|register", { protocol: "x" }, "Command plugin:deep-link|register not allowed by ACL"],
      ["plugin:tray|new", {}, "plugin tray not found"],
      ["plugin:store|get", { rid }, "command get missing required key key"],
      ["plugin:fs|read_file", { path: outside, options: {} }, `forbidden path: ${outside}`],
      ["plugin:fs|read_file", { path: "../x", options: { baseDir: 14 } }, "cannot traverse directory"],
    ];
    for (const [cmd, args, text] of refused) {
      const result = await invokeInPage(browser, cmd, args);
      expect(result, cmd).toMatchObject({ ok: false });
      if (!result.ok) expect(result.refusal, cmd).toContain(text);
    }
    // Refusals change nothing: the bridge still answers.
    expect(await invokeOk(browser, "plugin:app|version")).toBe("0.0.3");
  });

  it("carries every byte value both ways through the file service", async () => {
    const { browser, appData } = await startApp();
    await invokeOk(browser, "plugin:fs|mkdir", { path: "e2e", options: { baseDir: 14, recursive: true } });

    const echoed = await browser.execute(async () => {
      const bridge = window.__HOST_BRIDGE__!;
      const bytes = new Uint8Array(512);
      for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7) & 0xff;
      await bridge.invoke("plugin:fs|write_file", bytes, {
        headers: { path: encodeURIComponent("e2e/bytes é.bin"), options: JSON.stringify({ baseDir: 13 }) },
      });
      const back = await bridge.invoke("plugin:fs|read_file", { path: "e2e/bytes é.bin", options: { baseDir: 14 } });
      const view = back instanceof ArrayBuffer ? new Uint8Array(back) : Uint8Array.from(back as number[]);
      return Array.from(view);
    });

    const expected = Array.from({ length: 512 }, (_, i) => (i * 7) & 0xff);
    expect(echoed).toEqual(expected);
    expect(Array.from(readFileSync(join(appData, "e2e", "bytes é.bin")))).toEqual(expected);
  });
});
