import { mkdirSync, readFileSync, readdirSync, readlinkSync, symlinkSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { join } from "node:path";
import { describe, expect, it, onTestFinished } from "vitest";
import { seedOfflineUser } from "../lib/app-data";
import { shownElements, waitForEditor } from "../lib/editor";
import { invokeInPage, invokeOk } from "../lib/page";
import { freePort, runnerEnv, sleep } from "../lib/processes";
import { startApp, type AppSession } from "../lib/session";

const CLOSE = "ipc://localhost/plugin%3Awindow%7Cclose";
const RESTART = "ipc://localhost/plugin:process%7Crestart";

/** A loopback server that records every request it gets. */
async function startBeacon(): Promise<{ origin: string; hits: string[] }> {
  const hits: string[] = [];
  const server: Server = createServer((request, response) => {
    hits.push(`${request.method} ${request.url}`);
    response.end();
  });
  const port = await freePort();
  await new Promise<void>((resolve) => server.listen(port, "127.0.0.1", resolve));
  onTestFinished(() => new Promise<void>((resolve) => server.close(() => resolve())));
  return { origin: `http://127.0.0.1:${port}`, hits };
}

/** Processes of the application executable that belong to this scenario. */
function appProcesses(app: AppSession): number[] {
  const exe = runnerEnv("E2E_APP");
  const found: number[] = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) !== exe) continue;
      const environ = readFileSync(`/proc/${name}/environ`, "utf8").split("\0");
      if (environ.includes(`E2E_TEST_DIR=${app.dir}`)) found.push(Number(name));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

/** Hands a file to the editor's native import, as the import widget does once a file is picked. */
async function importNativeFile(browser: WebdriverIO.Browser, name: string, text: string): Promise<string | null> {
  return browser.execute(
    (name: string, text: string) => {
      type Node = { __last?: string | null };
      type Editor = {
        _commands: Map<{ type?: string }, unknown>;
        getEditorState(): { _nodeMap: Map<string, Node> };
        dispatchCommand(command: unknown, payload: unknown): boolean;
      };
      const editor = (document.getElementById("contentEditable") as unknown as { __lexicalEditor?: Editor }).__lexicalEditor;
      if (!editor) return "no editor";
      const command = [...editor._commands.keys()].find((key) => key.type === "IMPORT_TSLN");
      if (!command) return "no import command";
      const nodes = editor.getEditorState()._nodeMap;
      const lastPage = nodes.get(nodes.get("root")!.__last!)!;
      editor.dispatchCommand(command, { file: new File([text], name), insertionKey: lastPage.__last });
      return null;
    },
    name,
    text,
  );
}

describe("hostile content", () => {
  it("a crafted native file, page markup and other methods than POST run no command and load nothing", async () => {
    const beacon = await startBeacon();
    const app = await startApp({ seed: (appData) => void seedOfflineUser(appData) });
    const { browser } = app;
    await waitForEditor(browser);
    const [pid] = appProcesses(app);
    expect(pid).toBeGreaterThan(0);

    const fixture = readFileSync(join(__dirname, "..", "fixtures", "hostile.tsln"), "utf8").replaceAll("BEACON", beacon.origin);
    expect(await importNativeFile(browser, "hostile.tsln", fixture)).toBeNull();

    // Markup and styles that would call the bridge or the beacon, and the
    // bridge asked directly with every method but POST.
    const answers = await browser.execute(
      async (close: string, restart: string, beacon: string) => {
        const w = window as unknown as { __violations: string[] };
        w.__violations = [];
        document.addEventListener("securitypolicyviolation", (event) => w.__violations.push(`${event.violatedDirective} ${event.blockedURI}`));
        const markup = document.createElement("div");
        markup.innerHTML =
          `<img src="${close}"><img src="${beacon}/img">` +
          `<div style="width:10px;height:10px;background-image:url(${restart})"></div>` +
          `<div style="width:10px;height:10px;background-image:url(${beacon}/style)"></div>`;
        document.body.append(markup);
        const link = document.createElement("link");
        link.rel = "stylesheet";
        link.href = close;
        document.head.append(link);
        const answers: string[] = [];
        for (const method of ["GET", "PUT", "DELETE"]) {
          try {
            const response = await fetch(close, { method });
            answers.push(`${method} ${response.status} ${await response.text()}`);
          } catch {
            answers.push(`${method} refused`);
          }
        }
        return answers;
      },
      CLOSE,
      RESTART,
      beacon.origin,
    );
    expect(answers[0]).toBe('GET 405 "method GET not allowed: commands are called with POST"');
    // Not simple requests: the preflight admits POST only, so the page never sends them.
    for (const answer of answers.slice(1)) expect(answer).toMatch(/^(PUT|DELETE) (405 |refused)/);

    // Long enough for a close or a relaunch loop to have shown.
    await sleep(3000);
    expect(await invokeOk(browser, "plugin:app|version")).toBe("0.0.3");
    expect(appProcesses(app)).toEqual([pid]);
    expect(beacon.hits).toEqual([]);
    // The policy is the second wall: it stopped the markup before the bridge or the beacon saw it.
    const violations = await browser.execute(() => (window as unknown as { __violations: string[] }).__violations);
    expect(violations).toEqual(
      expect.arrayContaining([
        expect.stringMatching(/^img-src ipc:/),
        `img-src ${beacon.origin}/img`,
        `img-src ${beacon.origin}/style`,
        expect.stringMatching(/^style-src(-elem)? ipc:/),
      ]),
    );

    // The file's words arrived; its styles are the editor's own.
    const texts = (await shownElements(browser)).map((element) => element.text);
    expect(texts).toEqual(expect.arrayContaining(["The door is shut.", "JANE", "Nobody is listening.", "THE END"]));
    const drawn = await browser.execute(() => {
      const surface = document.getElementById("contentEditable")!;
      const dual = surface.querySelector(".dual_container")?.textContent ?? "";
      const styles = Array.from(surface.querySelectorAll("[style]"), (element) => element.getAttribute("style"));
      const loaders = surface.querySelectorAll("img:not([data-lexical-decorator-boundary]), link, image, .dual_container svg");
      return { dual, styles, images: Array.from(loaders, (e) => e.outerHTML.slice(0, 200)) };
    });
    expect(drawn.dual.replace(/\s+/g, "")).toBe("ANNHello?BOHi.");
    expect(drawn.images).toEqual([]);
    expect(drawn.styles.filter((style) => /url\(|image-set|@import|\\/i.test(style ?? ""))).toEqual([]);
    expect(drawn.styles).toContain("background-color: rgb(190, 124, 77); color: rgb(255, 255, 255);");
  });

  it("a planted link never leads a store or a file out of the data folder, and an oversized body is refused", async () => {
    let outside = "";
    const { browser, appData } = await startApp({
      seed: (appData) => {
        outside = join(appData, "..", "outside");
        mkdirSync(outside, { recursive: true });
        mkdirSync(appData, { recursive: true });
        symlinkSync(outside, join(appData, "planted"));
      },
    });
    const planted = join(appData, "planted");
    const store = await invokeInPage(browser, "plugin:store|load", { path: "planted/.settings.tslnx" });
    expect(store).toEqual({ ok: false, refusal: `forbidden path: ${planted}/.settings.tslnx` });

    const write = await browser.execute(async () => {
      try {
        await window.__HOST_BRIDGE__!.invoke("plugin:fs|write_file", new Uint8Array([1, 2, 3]), {
          headers: { path: encodeURIComponent("planted/x.tslnx"), options: JSON.stringify({ baseDir: 13 }) },
        });
        return "written";
      } catch (error) {
        return String(error);
      }
    });
    expect(write).toBe(`forbidden path: ${planted}/x.tslnx`);
    expect(readdirSync(outside)).toEqual([]);

    const oversized = await browser.execute(async () => {
      try {
        await window.__HOST_BRIDGE__!.invoke("plugin:fs|write_file", new Uint8Array(32 * 1024 * 1024 + 1), {
          headers: { path: encodeURIComponent("big.bin"), options: JSON.stringify({ baseDir: 13 }) },
        });
        return "written";
      } catch (error) {
        return String(error);
      }
    });
    expect(oversized).toBe("request body too large: the limit is 33554432 bytes");
    expect(readdirSync(appData)).not.toContain("big.bin");
    expect(await invokeOk(browser, "plugin:app|version")).toBe("0.0.3");
  });
});
