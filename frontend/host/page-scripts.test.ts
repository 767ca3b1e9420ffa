// @vitest-environment jsdom
// The host's page scripts, run in a document the way the host installs them.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { HostBridge } from "./invoke";

const scriptDir = join(dirname(fileURLToPath(import.meta.url)), "../../src/bridge/scripts");
const source = (name: string) => readFileSync(join(scriptDir, name), "utf8");
const run = (code: string): unknown => (0, eval)(code);

interface Sent {
  url: string;
  method: string;
  headers: Headers;
  body: unknown;
}

let sent: Sent[] = [];
let answer: () => Response = () => new Response("null", { headers: { "Content-Type": "application/json" } });
const bridge = () => (window as unknown as { __HOST_BRIDGE__: HostBridge }).__HOST_BRIDGE__;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeAll(() => {
  window.fetch = (async (url: string, init: RequestInit) => {
    sent.push({ url, method: init.method ?? "GET", headers: new Headers(init.headers), body: init.body });
    return answer();
  }) as typeof fetch;
  const install = run(source("bridge.js")) as (metadata: unknown) => void;
  install({ currentWindow: { label: "main" }, currentWebview: { label: "main" } });
  run(source("drag_region.js"));
  run(source("link_interception.js"));
  run(source("dialog_replacement.js"));
});

beforeEach(() => {
  sent = [];
  answer = () => new Response("null", { headers: { "Content-Type": "application/json" } });
  document.body.innerHTML = "";
});

describe("bridge script", () => {
  it("installs a global that cannot be replaced", () => {
    const first = bridge();
    expect(first.metadata?.currentWindow.label).toBe("main");
    expect(first.metadata?.currentWebview.label).toBe("main");
    expect(() => {
      "use strict";
      (window as unknown as Record<string, unknown>).__HOST_BRIDGE__ = {};
    }).toThrow();
    expect(() => {
      (first as unknown as Record<string, unknown>).invoke = () => null;
    }).toThrow();
    expect(bridge()).toBe(first);
  });

  it("posts JSON arguments and reads a JSON result", async () => {
    answer = () => new Response('"0.0.3"', { headers: { "Content-Type": "application/json" } });
    await expect(bridge().invoke("plugin:app|version")).resolves.toBe("0.0.3");
    expect(sent[0].url).toBe("ipc://localhost/plugin%3Aapp%7Cversion");
    expect(sent[0].method).toBe("POST");
    expect(sent[0].headers.get("Content-Type")).toBe("application/json");
    expect(sent[0].body).toBe("{}");
  });

  it("posts bytes with the call headers and reads bytes back", async () => {
    answer = () => new Response(new Uint8Array([9, 8]), { headers: { "Content-Type": "application/octet-stream" } });
    const body = new Uint8Array([1, 2, 3]);
    const result = await bridge().invoke("plugin:fs|write_file", body, { headers: { path: "a%2Fb" } });
    expect(sent[0].headers.get("Content-Type")).toBe("application/octet-stream");
    expect(sent[0].headers.get("path")).toBe("a%2Fb");
    expect(sent[0].body).toBe(body);
    expect(new Uint8Array(result as ArrayBuffer)).toEqual(new Uint8Array([9, 8]));
  });

  it("rejects with the host's error value", async () => {
    answer = () =>
      new Response('"Command plugin:shell|execute not allowed by ACL"', {
        status: 400,
        headers: { "Content-Type": "application/json" },
      });
    await expect(bridge().invoke("plugin:shell|execute")).rejects.toBe("Command plugin:shell|execute not allowed by ACL");
  });

  it("calls registered callbacks by id until they are removed", () => {
    const seen: unknown[] = [];
    const b = bridge() as HostBridge & { runCallback(id: number, data: unknown): void };
    const id = b.transformCallback!((d: never) => seen.push(d));
    const once = b.transformCallback!((d: never) => seen.push(d), true);
    b.runCallback(id, 1);
    b.runCallback(once, 2);
    b.runCallback(once, 3);
    b.unregisterCallback!(id);
    b.runCallback(id, 4);
    expect(seen).toEqual([1, 2]);
  });
});

describe("drag region script", () => {
  function press(target: Element, detail: number, button = 0) {
    const event = new MouseEvent("mousedown", { bubbles: true, cancelable: true, detail, button });
    target.dispatchEvent(event);
    return event;
  }
  function titleBar(attribute: string | null) {
    const bar = document.createElement("div");
    if (attribute !== null) bar.setAttribute("data-drag-region", attribute);
    const button = document.createElement("button");
    bar.appendChild(button);
    document.body.appendChild(bar);
    return { bar, button };
  }

  it("moves on a single press and toggles maximise on a double press", async () => {
    const { bar } = titleBar("");
    let reached = false;
    bar.addEventListener("mousedown", () => (reached = true));
    expect(press(bar, 1).defaultPrevented).toBe(true);
    press(bar, 2);
    await settle();
    expect(sent.map((s) => decodeURIComponent(s.url))).toEqual([
      "ipc://localhost/plugin:window|start_dragging",
      "ipc://localhost/plugin:window|internal_toggle_maximize",
    ]);
    expect(sent.every((s) => s.body === "{}")).toBe(true);
    expect(reached).toBe(false);
  });

  it("ignores presses it does not own", async () => {
    const cases: [string | null, "bar" | "button", number, number][] = [
      ["", "button", 1, 0],      // a child without the attribute
      ["false", "bar", 1, 0],
      [null, "bar", 1, 0],
      ["", "bar", 1, 2],         // right button
      ["", "bar", 3, 0],         // triple press
    ];
    for (const [attribute, where, detail, button] of cases) {
      const parts = titleBar(attribute);
      expect(press(parts[where], detail, button).defaultPrevented).toBe(false);
    }
    await settle();
    expect(sent).toEqual([]);
  });
});

describe("link interception script", () => {
  function link(href: string, target: string | null) {
    const a = document.createElement("a");
    a.href = href;
    if (target !== null) a.target = target;
    const span = document.createElement("span");
    a.appendChild(span);
    document.body.appendChild(a);
    return span;
  }
  function click(element: Element) {
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    element.dispatchEvent(event);
    return event;
  }

  it("opens new-window links to the web, mail and phone through the shell", async () => {
    for (const href of ["https://tessolane.app/account", "http://a.b/", "mailto:a@b.c", "tel:+123"]) {
      expect(click(link(href, "_blank")).defaultPrevented).toBe(true);
    }
    await settle();
    expect(sent.map((s) => JSON.parse(s.body as string).path)).toEqual([
      "https://tessolane.app/account",
      "http://a.b/",
      "mailto:a@b.c",
      "tel:+123",
    ]);
    expect(sent.every((s) => decodeURIComponent(s.url).endsWith("plugin:shell|open"))).toBe(true);
  });

  it("leaves other links to the page", async () => {
    expect(click(link("https://tessolane.app/", null)).defaultPrevented).toBe(false);
    expect(click(link("https://tessolane.app/", "_self")).defaultPrevented).toBe(false);
    expect(click(link("ftp://files.example/", "_blank")).defaultPrevented).toBe(false);
    await settle();
    expect(sent).toEqual([]);
  });
});

describe("dialog replacement script", () => {
  it("sends alert and confirm to the host", async () => {
    answer = () => new Response("true", { headers: { "Content-Type": "application/json" } });
    window.alert("Saved");
    const confirmed = (window.confirm as unknown as (m: string) => Promise<boolean>)("Delete?");
    await expect(confirmed).resolves.toBe(true);
    expect(sent.map((s) => [decodeURIComponent(s.url), JSON.parse(s.body as string)])).toEqual([
      ["ipc://localhost/plugin:dialog|message", { message: "Saved" }],
      ["ipc://localhost/plugin:dialog|confirm", { message: "Delete?" }],
    ]);
  });
});
