// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Suspense, useContext, type JSX } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setConnectionState } from "../../cloud/connection";
import type { HostBridge } from "../../host/invoke";
import { newScriptSettings } from "../../records/script-settings";
import type { UserRecord } from "../../records/user-record";
import { AppStore, storeGet, storeSave, storeSet } from "../../storage/stores";
import { fakeService, freshDevice, signedInUser } from "../../storage/test-support";
import type { FakeBridge } from "../../tests/fake-bridge";
import { SettingsContext, type SettingsContextValue } from "../settings-context";
import { AppRoot } from "./AppRoot";
import { TitleBar } from "./TitleBar";
import { loadView, viewComponent } from "./views";
import { EDITOR_FACES } from "./preload";
import { TextureImages } from "../../records/texture-images";

// The views are probes that show their name and hand out the context they
// get. Whoever replaces a placeholder with the real view moves its probe to
// the new module path here.
const seen: { context: SettingsContextValue | null } = { context: null };
function probe(name: string) {
  return function Probe(): JSX.Element {
    seen.context = useContext(SettingsContext);
    return <div data-probe={name} />;
  };
}
vi.mock("../sign-in/LoginView", () => ({ LoginView: probe("login") }));
vi.mock("../library/ProfileView", () => ({ ProfileView: probe("profile") }));
vi.mock("../../editor/EditorRoot", () => ({ EditorRoot: probe("editor") }));

const NOW = Date.UTC(2027, 0, 10, 12);
const b64url = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");
const jwt = (payload: unknown) => `${b64url({ alg: "HS256" })}.${b64url(payload)}.sig`;
const VALID = jwt({ sub: "u-100", exp: NOW / 1000 + 3600 });

let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"], now: NOW });
  window.__HOST_OS_INFO__ = { eol: "\n", os_type: "linux", platform: "linux", family: "unix", version: "", arch: "x86_64", exe_extension: "" };
  document.documentElement.removeAttribute("style");
  seen.context = null;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function noUpdate(): void {
  bridge.handle("plugin:updater|check", () => null);
  bridge.handle("plugin:app|version", () => "0.0.3");
}

/** Lets the host's and the crypto's answers arrive, without moving the clock. */
async function until(what: string, condition: () => boolean): Promise<void> {
  for (let i = 0; i < 5000; i++) {
    if (condition()) return;
    await act(() => new Promise<void>((resolve) => setImmediate(resolve)));
  }
  throw new Error(`gave up waiting for ${what}`);
}

async function advance(ms: number): Promise<void> {
  await act(() => vi.advanceTimersByTimeAsync(ms));
}

const shownView = () => document.querySelector("[data-probe]")?.getAttribute("data-probe") ?? null;
const splash = () => document.querySelector<HTMLElement>(".fullScreen");
/** "0" once the splash fades out, "1" while it covers. */
const splashOpacity = () => (splash()!.classList.contains("clear") ? "0" : "1");
const status = () => splash()?.querySelector("p")?.textContent ?? null;
const cssVar = (name: string) => document.documentElement.style.getPropertyValue(name);

async function startRoot(): Promise<void> {
  render(<AppRoot platform="linux" />);
  await until("the first view", () => shownView() !== null);
}

describe("view code", () => {
  it("renders a view whose code is loaded at once, where a lazy view would first show its fallback", async () => {
    const container = document.body.appendChild(document.createElement("div"));
    const root = createRoot(container);
    const fallbackShown = () => {
      flushSync(() => {
        const View = viewComponent("editor");
        root.render(
          <Suspense fallback={<i data-fallback="" />}>
            <View />
          </Suspense>,
        );
      });
      return container.querySelector("[data-fallback]") !== null;
    };
    expect(fallbackShown()).toBe(true);
    await loadView("editor");
    expect(fallbackShown()).toBe(false);
    root.unmount();
  });
});

describe("start-up", () => {
  it("shows the sign-in view on a new device, in the stored or the default theme", async () => {
    for (const stored of [null, { themeColor: "blue", backgroundImage: "darkDots", darkMode: true }]) {
      bridge = await freshDevice();
      noUpdate();
      if (stored) {
        for (const [key, value] of Object.entries(stored)) await storeSet(AppStore, key, value);
        await storeSave(AppStore);
      }
      render(<AppRoot platform="linux" />);
      expect(status()).toBe("Checking for updates...");
      await startRoot();
      expect(shownView()).toBe("login");
      expect(seen.context!.gs.appView).toBe("login");
      expect(cssVar("--primary")).toBe(stored ? "#2D7DD2" : "#BE7C4D");
      expect(cssVar("--white")).toBe(stored ? "#333" : "#FFF");
      // No version report without a signed-in user.
      expect(bridge.calls.some((c) => c.cmd === "plugin:app|version")).toBe(false);
      cleanup();
    }
  });

  it("saves the stores it opened once the first view is painted, or when the splash fades without a frame", async () => {
    for (const painted of [true, false]) {
      ({ bridge } = await signedInUser({ appView: "profile", token: "" }));
      noUpdate();
      const frames: FrameRequestCallback[] = [];
      vi.stubGlobal("requestAnimationFrame", (fn: FrameRequestCallback) => frames.push(fn));
      vi.stubGlobal("cancelAnimationFrame", () => {});
      const from = bridge.calls.length;
      const saved = () => bridge.calls.slice(from).filter((c) => c.cmd === "plugin:store|save").length;
      await startRoot();
      expect(shownView()).toBe("profile");
      expect(saved()).toBe(0);
      expect(bridge.exists("u-100/.characters.tslnx")).toBe(false);
      if (painted) {
        for (let i = 0; i < 4; i++) frames.splice(0).forEach((fn) => fn(0));
      } else {
        await advance(4000);
      }
      // The application store, then the user's two stores, each once.
      await until("the start-up saves", () => saved() === 3);
      expect(bridge.exists("u-100/.characters.tslnx")).toBe(true);
      expect(bridge.exists("u-100/.settings.tslnx")).toBe(true);
      expect(bridge.exists(".app.tslnx")).toBe(true);
      await advance(5000);
      expect(saved()).toBe(3);
      cleanup();
      vi.unstubAllGlobals();
    }
  });

  it("runs the splash through its steps after the check", async () => {
    bridge = await freshDevice();
    noUpdate();
    await startRoot();
    expect(splashOpacity()).toBe("1");
    expect(status()).toBe("Checking for updates...");
    await advance(2000);
    expect(status()).toBe("Loading...");
    await advance(1999);
    expect(splashOpacity()).toBe("1");
    await advance(1);
    expect(splashOpacity()).toBe("0");
    expect(status()).toBeNull();
    await advance(999);
    expect(splash()).not.toBeNull();
    await advance(1);
    expect(splash()).toBeNull();
    expect(shownView()).toBe("login");
  });

  it.each([
    ["an empty token and no open script", { token: "", currentId: "" }, "profile", false],
    ["an empty token and an open script", { token: "", currentId: "S1", appView: "editor" }, "editor", false],
    ["a valid token", { token: VALID, currentId: "S1", appView: "editor" }, "editor", true],
    ["an expired token", { token: jwt({ exp: NOW / 1000 - 60 }), currentId: "S1", appView: "editor" }, "login", false],
    ["a token without exp", { token: jwt({ sub: "u-100" }), currentId: "S1", appView: "editor" }, "login", false],
    ["an unreadable token", { token: "not-a-jwt", appView: "profile" }, "login", false],
    ["a null token", { token: null as unknown as string, appView: "profile" }, "login", false],
  ])("a stored user with %s starts in the right view", async (_, fields, view, reported) => {
    ({ bridge } = await signedInUser({ ...(fields as Partial<UserRecord>), themeColor: "green" }));
    await storeSet(AppStore, "themeColor", "magenta");
    await storeSave(AppStore);
    noUpdate();
    const calls = fakeService(() => ({ body: { message: "Success!" } }));
    await startRoot();
    expect(shownView()).toBe(view);
    // The sign-in view takes the device's theme, the others the user's.
    expect(cssVar("--primary")).toBe(view === "login" ? "#AB3B73" : "#5dA75C");
    await until("the version report", () => !reported || calls.length > 0);
    expect(calls.map((c) => c.url.split("/").pop())).toEqual(reported ? ["notify_version"] : []);
    expect(bridge.calls.some((c) => c.cmd === "plugin:app|version")).toBe(reported);
    if (reported) expect(calls[0].body).toEqual({ version: "0.0.3" });
  });

  it.each([
    ["the editor", { token: "", currentId: "S1", appView: "editor", backgroundImage: "fabric" }, true],
    ["the library", { token: "", currentId: "", appView: "profile", backgroundImage: "fabric" }, false],
    ["the sign-in view", { token: "not-a-jwt", appView: "profile", backgroundImage: "fabric" }, false],
  ])("asks for the editor's faces and texture early only when start-up opens %s", async (_, fields, asked) => {
    ({ bridge } = await signedInUser(fields as Partial<UserRecord>));
    noUpdate();
    const load = vi.fn((_face: string) => Promise.resolve([]));
    Object.defineProperty(document, "fonts", { value: { load }, configurable: true });
    const images: string[] = [];
    vi.spyOn(window, "Image").mockImplementation(function () {
      return { set src(url: string) { images.push(url); } } as HTMLImageElement;
    } as unknown as () => HTMLImageElement);
    await startRoot();
    expect(load.mock.calls.map(([face]) => face)).toEqual(asked ? EDITOR_FACES : []);
    expect(images).toEqual(asked ? [TextureImages.fabric] : []);
    delete (document as { fonts?: unknown }).fonts;
  });

  it("goes on without the version report when the version cannot be read", async () => {
    ({ bridge } = await signedInUser({ token: VALID }));
    noUpdate();
    bridge.failOn("plugin:app|version", "no version");
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await startRoot();
    expect(shownView()).toBe("profile");
    expect(errors).toHaveBeenCalledWith("Failed to send app version no version");
  });
});

describe("update check", () => {
  function channelBridge(): (id: number, message: unknown, index: number) => void {
    const callbacks = new Map<number, (data: unknown) => void>();
    let next = 1;
    const host = bridge as HostBridge;
    host.transformCallback = (fn) => {
      callbacks.set(next, fn as (data: unknown) => void);
      return next++;
    };
    host.unregisterCallback = (id) => void callbacks.delete(id);
    return (id, message, index) => callbacks.get(id)?.({ index, message });
  }

  it.each([
    [1000, ["Started Downloading 1000 bytes", "Downloaded 400 from 1000", "Downloaded 1000 from 1000", "Download Finished"]],
    [null, ["Started Downloading", "Downloaded 400 bytes", "Downloaded 1000 bytes", "Download Finished"]],
  ])("shows the download's progress (length %s), installs and relaunches; no view meanwhile", async (length, texts) => {
    bridge = await freshDevice();
    const send = channelBridge();
    const update = { rid: 7, currentVersion: "0.0.3", version: "0.0.4", date: "2027-01-01", body: "notes", rawJson: {} };
    bridge.handle("plugin:updater|check", () => update);
    let finish!: () => void;
    let channel = 0;
    bridge.handle("plugin:updater|download_and_install", (args) => {
      channel = (args as { onEvent: { id: number } }).onEvent.id;
      return new Promise<void>((resolve) => (finish = resolve));
    });
    bridge.handle("plugin:process|restart", () => new Promise(() => {}));
    vi.spyOn(console, "log").mockImplementation(() => {});
    render(<AppRoot platform="linux" />);
    await until("the download", () => channel !== 0);
    const shown: string[] = [];
    const messages = [
      { event: "Started", data: { contentLength: length } },
      { event: "Progress", data: { chunkLength: 400 } },
      { event: "Progress", data: { chunkLength: 600 } },
      { event: "Finished" },
    ];
    for (const [index, message] of messages.entries()) {
      await act(async () => send(channel, message, index));
      shown.push(status()!);
    }
    expect(shown).toEqual(texts);
    expect(console.log).toHaveBeenCalledWith("Found update 0.0.4 from 2027-01-01 with notes notes");
    await advance(10_000);
    expect(shownView()).toBeNull();
    finish();
    await until("the relaunch", () => bridge.calls.some((c) => c.cmd === "plugin:process|restart"));
    expect(status()).toBe("Update Installed");
    expect(bridge.calls.find((c) => c.cmd === "plugin:updater|download_and_install")!.args).toMatchObject({ rid: 7 });
  });

  it("keeps the failure on the splash and starts the stored view", async () => {
    bridge = await freshDevice();
    bridge.failOn("plugin:updater|check", "error sending request");
    vi.spyOn(console, "error").mockImplementation(() => {});
    await startRoot();
    expect(status()).toBe("Update check failed: error sending request");
    await advance(3999);
    expect(status()).toBe("Update check failed: error sending request");
    expect(console.error).toHaveBeenCalledWith("Update check failed:", "error sending request");
    expect(bridge.calls.find((c) => c.cmd === "plugin:updater|check")!.args).toEqual({ target: "linux" });
  });
});

describe("view switch", () => {
  async function startedAt(view: "profile" | "editor"): Promise<void> {
    ({ bridge } = await signedInUser({ token: "", currentId: view === "editor" ? "S1" : "", appView: view }));
    noUpdate();
    await startRoot();
    await advance(5000);
    expect(splash()).toBeNull();
  }
  const request = (appView: string) => act(() => seen.context!.updateGS((gs) => ({ ...gs, appView })));

  it("passes to the editor behind the splash and to the library at once", async () => {
    await startedAt("profile");
    await request("editor");
    expect(splashOpacity()).toBe("1");
    await advance(1999);
    expect(shownView()).toBe("profile");
    await advance(1);
    expect(shownView()).toBe("editor");
    await advance(1000);
    expect(splashOpacity()).toBe("0");
    await advance(1000);
    expect(splash()).toBeNull();
    await request("profile");
    expect(shownView()).toBe("profile");
    expect(splash()).toBeNull();
  });

  it("never shows the editor when the library is asked for again within 2000 ms", async () => {
    await startedAt("profile");
    const views: (string | null)[] = [];
    const observer = new MutationObserver(() => views.push(shownView()));
    observer.observe(document.body, { childList: true, subtree: true });
    await request("editor");
    await advance(1500);
    await request("profile");
    expect(splash()).toBeNull();
    await advance(5000);
    observer.disconnect();
    expect(views).not.toContain("editor");
    expect(shownView()).toBe("profile");
  });

  it("applies a sign-in and a theme change made during the first splash once start-up completes", async () => {
    bridge = await freshDevice();
    noUpdate();
    await startRoot();
    expect(shownView()).toBe("login");
    // What a browser sign-in does while the first splash is still up.
    await act(() => seen.context!.updateGS((gs) => ({ ...gs, appView: "profile", themeColor: "red", darkMode: true })));
    await advance(3999);
    expect(shownView()).toBe("login");
    await advance(1);
    expect(shownView()).toBe("profile");
    expect(cssVar("--primary")).toBe("#b74848");
    expect(cssVar("--white")).toBe("#333");
    await until("the sign-in theme to be stored", () => bridge.calls.some((c) => c.cmd === "plugin:store|save"));
    expect(await storeGet(AppStore, "themeColor")).toBe("red");
    expect(await storeGet(AppStore, "darkMode")).toBe(true);
  });

  it("keeps the connection flag in step with the holder while mounted", async () => {
    bridge = await freshDevice();
    noUpdate();
    setConnectionState(false);
    await startRoot();
    expect(seen.context!.connectionStatus).toBe(false);
    act(() => setConnectionState(true));
    expect(seen.context!.connectionStatus).toBe(true);
    act(() => seen.context!.setConnectionStatus(false));
    expect(seen.context!.connectionStatus).toBe(false);
  });

  it("composes functional updates of the records", async () => {
    bridge = await freshDevice();
    noUpdate();
    await startRoot();
    act(() => {
      seen.context!.updateGS((gs) => ({ ...gs, name: gs.name + "a" }));
      seen.context!.updateGS((gs) => ({ ...gs, name: gs.name + "b" }));
    });
    expect(seen.context!.gs.name).toBe("ab");
  });
});

describe("title bar", () => {
  it.each([
    ["minimize", "plugin:window|minimize"],
    ["maximize", "plugin:window|toggle_maximize"],
    ["close", "plugin:window|close"],
  ])("%s sends its window command with the label", async (name, cmd) => {
    bridge = await freshDevice();
    noUpdate();
    bridge.handle(cmd, () => null);
    render(<TitleBar />);
    fireEvent.click(screen.getByLabelText(name).parentElement!);
    await until("the command", () => bridge.calls.some((c) => c.cmd === cmd));
    expect(bridge.calls.find((c) => c.cmd === cmd)!.args).toEqual({ label: "main" });
  });

  it("has no buttons on macOS but stays a drag region, and suppresses the context menu", async () => {
    bridge = await freshDevice();
    noUpdate();
    window.__HOST_OS_INFO__!.platform = "macos";
    render(<TitleBar />);
    const bar = document.getElementById("titlebar")!;
    expect(bar.hasAttribute("data-drag-region")).toBe(true);
    expect(bar.querySelectorAll(".titlebar-button")).toHaveLength(0);
    expect(document.getElementById("resizer")!.hasAttribute("data-drag-region")).toBe(false);
    expect(fireEvent.contextMenu(bar)).toBe(false);
    expect(fireEvent.contextMenu(document.getElementById("appRoot")!)).toBe(false);
  });

  it("captions the editor with the title and draft once the splash fades", async () => {
    ({ bridge } = await signedInUser({ token: "", currentId: "S1", appView: "editor" }));
    noUpdate();
    render(<TitleBar />);
    await until("the first view", () => shownView() !== null);
    const settings = newScriptSettings();
    settings.titlePage.title = "Ghosts";
    settings.revision = 3;
    act(() => seen.context!.updateS(settings));
    expect(document.getElementById("header-title")).toBeNull();
    await advance(4000);
    expect(document.getElementById("header-title")!.textContent).toBe("Ghosts, Draft 3");
  });
});
