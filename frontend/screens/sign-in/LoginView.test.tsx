// @vitest-environment jsdom
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { useState } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startTestService, type ServiceUser, type TestService } from "../../../tests/service/test-service";
import { serviceBaseUrl } from "../../build-settings";
import { TextureImages } from "../../records/texture-images";
import { DEFAULT_SCRIPT_SETTINGS } from "../../records/script-settings";
import { DEFAULT_USER_RECORD, newUserRecord, type UserRecord } from "../../records/user-record";
import { listStoredUsers, loadAppTheme, selectUser } from "../../storage/device-users";
import { readUserRecord, writeUserRecord } from "../../storage/user-record";
import { AppStore, SettingsStore, resetStoreHandles, storeGet, storeSave } from "../../storage/stores";
import { installFakeBridge, type FakeBridge } from "../../tests/fake-bridge";
import { SettingsContext, type OpenScriptSettings } from "../settings-context";
import { LoginView } from "./LoginView";

// The whole suite runs in parallel: give requests and stores time.
configure({ asyncUtilTimeout: 8000 });

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.close());

let bridge: FakeBridge;
let opened: string[];
let deliver: (payload: unknown) => void;
let logged: string[];

/** The fake host, with the deep-link event and the commands the view sends. */
function device(options: { listenFails?: boolean } = {}): FakeBridge {
  const fake = installFakeBridge();
  resetStoreHandles();
  const callbacks = new Map<number, (data: never) => void>();
  let next = 1;
  Object.assign(fake, {
    transformCallback: (fn: (data: never) => void) => {
      callbacks.set(next, fn);
      return next++;
    },
    unregisterCallback: (id: number) => callbacks.delete(id),
  });
  const listeners: number[] = [];
  fake.handle("plugin:event|listen", (args) => {
    if (options.listenFails) throw "event listening is not allowed";
    const { event, handler } = args as { event: string; handler: number };
    if (event === "deep-link://new-url") listeners.push(handler);
    return listeners.length;
  });
  fake.handle("plugin:event|unlisten", () => null);
  fake.handle("plugin:app|version", () => "0.0.3");
  opened = [];
  fake.handle("plugin:shell|open", (args) => {
    opened.push((args as { path: string }).path);
    return null;
  });
  deliver = (payload) => {
    for (const id of listeners) callbacks.get(id)?.({ event: "deep-link://new-url", id: 1, payload } as never);
  };
  return fake;
}

beforeEach(() => {
  vi.stubEnv("TSL_SERVICE_URL", service.url);
  bridge = device();
  logged = [];
  for (const level of ["log", "info", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      logged.push(args.map(String).join(" "));
    });
  }
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllEnvs();
  document.documentElement.style.removeProperty("--white");
});

/** What the application root holds: the two records the view replaces. */
interface Root {
  s: OpenScriptSettings;
  gs: UserRecord;
}

function mount(): Root {
  const root: Root = { s: DEFAULT_SCRIPT_SETTINGS, gs: DEFAULT_USER_RECORD };
  function Provider() {
    const [s, setS] = useState<OpenScriptSettings>(root.s);
    const [gs, setGS] = useState<UserRecord>(root.gs);
    root.s = s;
    root.gs = gs;
    return (
      <SettingsContext.Provider
        value={{ s, gs, updateS: setS, updateGS: setGS, connectionStatus: false, setConnectionStatus: () => {} }}
      >
        <LoginView />
      </SettingsContext.Provider>
    );
  }
  render(<Provider />);
  return root;
}

const input = (id: string) => document.getElementById(id) as HTMLInputElement;
const type = (id: string, value: string) => fireEvent.change(input(id), { target: { value } });
const press = (label: string) => fireEvent.click(screen.getByText(label, { selector: "button, a, span" }));
const flash = () => document.getElementById("flash-message")?.textContent ?? "";
const bubbles = () => [...document.querySelectorAll(".userBubble h3")].map((h) => h.textContent);

/** A user this device already knows, with an encrypted record. */
async function storedUser(fields: Partial<UserRecord> & { id: string }): Promise<void> {
  await selectUser(fields.id);
  await writeUserRecord({ ...newUserRecord(), appView: "profile", token: "", ...fields });
  await storeSave(SettingsStore);
}

function remoteUser(email: string, password: string, fields: Partial<ServiceUser> = {}): ServiceUser {
  const user = service.addUser({ email, password, name: "Grace Hopper" });
  Object.assign(user, { theme_color: "blue", dark_mode: true, background_image: "darkDots", cloud_save: false, ...fields });
  return user;
}

describe("signing in with the web service", () => {
  it("reaches the library with the user's theme as the device theme, and logs no secret", async () => {
    const account = remoteUser("grace@example.com", "s3cret pass+&");
    const root = mount();
    type("email", "grace@example.com");
    type("password", "s3cret pass+&");
    press("Sign In");

    await waitFor(() => expect(root.gs.appView).toBe("profile"));
    const login = service.requests.find((r) => r.path === "login")!;
    expect(login.body).toEqual({ email: "grace@example.com", password: "s3cret pass+&" });
    const token = (await readUserRecord())!.token;
    expect(root.gs).toMatchObject({
      id: account.id,
      email: "grace@example.com",
      name: "Grace Hopper",
      token,
      themeColor: "blue",
      darkMode: true,
      backgroundImage: "darkDots",
      cloudSave: false,
    });
    expect(token.split(".")).toHaveLength(3);
    expect(await loadAppTheme()).toEqual(["blue", "darkDots", true]);
    expect(await storeGet(AppStore, "user")).toBe(account.id);
    // A first sign-in on this device brings the sample screenplay.
    expect((await listStoredUsers()).map((u) => u.id)).toEqual([account.id]);
    expect(root.gs.currentId).toBe("");
    await waitFor(() => expect(account.notifiedVersion).toBe("0.0.3"));

    expect(document.body.textContent).not.toContain("s3cret");
    expect(document.body.textContent).not.toContain(token);
    for (const line of logged) {
      expect(line).not.toContain("s3cret");
      expect(line).not.toContain(token);
    }
  });

  it("keeps the stored record's other fields, such as the open script, on a second sign-in", async () => {
    const account = remoteUser("kept@example.com", "pw");
    await storedUser({ id: account.id, email: "kept@example.com", name: "Old Name", currentId: "OpenScript12" });
    mount();
    type("email", "kept@example.com");
    type("password", "pw");
    fireEvent.keyDown(input("password"), { key: "Enter" });
    await waitFor(async () => expect((await readUserRecord())?.name).toBe("Grace Hopper"));
    expect(await readUserRecord()).toMatchObject({ currentId: "OpenScript12", appView: "profile" });
    expect(await listStoredUsers()).toHaveLength(1);
  });

  it.each([
    ["an error status", () => service.switches.set("login", { refuse: { status: 401, message: "Invalid email or password" } }), "Invalid email or password"],
    ["an error status without a message", () => service.switches.set("login", { refuse: { status: 500 } }), "Error completing request"],
  ])("shows the service's message for %s", async (_, arrange, shown) => {
    arrange();
    try {
      mount();
      type("email", "nobody@example.com");
      type("password", "whatever");
      press("Sign In");
      await waitFor(() => expect(flash()).toBe(shown));
    } finally {
      service.switches.clear();
    }
  });

  it("shows the platform's error text when the service cannot be reached", async () => {
    const closed = createServer();
    await new Promise<void>((resolve) => closed.listen(0, "127.0.0.1", resolve));
    const url = `http://127.0.0.1:${(closed.address() as AddressInfo).port}`;
    await new Promise((resolve) => closed.close(resolve));
    vi.stubEnv("TSL_SERVICE_URL", url);
    const platformText = await fetch(`${url}/login`, { method: "POST" }).then(
      () => "reached",
      (error: Error) => error.message,
    );
    expect(platformText).not.toBe("reached");

    mount();
    type("email", "a@example.com");
    type("password", "pw");
    press("Sign In");
    await waitFor(() => expect(flash()).toBe(platformText));
  });

  it("registers and opens the account page for the typed address as one query value", async () => {
    mount();
    type("email", "new+writer&co@example.com");
    type("password", "pw");
    press("Register");
    await waitFor(() => expect(opened).toHaveLength(1));
    const url = new URL(opened[0]);
    expect(`${url.origin}${url.pathname}`).toBe(`${serviceBaseUrl()}/new-account`);
    expect([...url.searchParams]).toEqual([["user_email", "new+writer&co@example.com"]]);
    expect(flash()).toBe("");
    expect(document.getElementById("login-modal")).not.toBeNull();
    await waitFor(() => expect(document.getElementById("register-message")?.textContent).toMatch(/^Your account was created\. Finish it on the page now open/));

    // A second registration of the same address is refused with the service's text.
    press("Register");
    await waitFor(() => expect(flash()).toBe("User already exists"));
    expect(opened).toHaveLength(1);
  });

  it("says where to finish a new account when no browser can be opened", async () => {
    bridge.handle("plugin:shell|open", () => {
      throw "no application is registered for https";
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    mount();
    type("email", "nobrowser@example.com");
    type("password", "pw");
    press("Register");
    await waitFor(() => expect(document.getElementById("register-message")).not.toBeNull());
    const message = document.getElementById("register-message")!;
    expect(message.textContent).toMatch(/^Your account was created, but no web browser could be opened/);
    expect(message.querySelector(".address")!.textContent).toBe(`${serviceBaseUrl()}/new-account?user_email=nobrowser%40example.com`);
  });

  it("opens the browser sign-in page", async () => {
    mount();
    press("Sign in with Google");
    await waitFor(() => expect(opened).toEqual([`${serviceBaseUrl()}/auth/google/?source=app`]));
  });
});

describe("deep-link sign-in", () => {
  it("signs in with the token of the first URL only, and ignores links without one", async () => {
    const account = remoteUser("link@example.com", "pw", { name: "Linda" });
    const root = mount();
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "plugin:event|listen")).toBe(true));
    const before = service.requests.length;
    const userRequests = () => service.requests.slice(before).filter((r) => r.path === "user").length;

    for (const payload of [
      ["tessolane-auth://signin"],
      ["tessolane-auth://signin?token="],
      ["not a url at all?token=abc"],
      [],
    ]) {
      act(() => deliver(payload));
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(userRequests()).toBe(0);

    const token = service.tokenFor(account);
    act(() => deliver([`tessolane-auth://signin?token=${encodeURIComponent(token)}`, "tessolane-auth://x?token=other"]));
    await waitFor(() => expect(root.gs.appView).toBe("profile"));
    expect(root.gs).toMatchObject({ id: account.id, name: "Linda", token });
    expect(userRequests()).toBe(1);
  });

  it("shows the service's message when the token is refused", async () => {
    mount();
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "plugin:event|listen")).toBe(true));
    act(() => deliver(["tessolane-auth://signin?token=forged.token.value"]));
    await waitFor(() => expect(flash()).toBe("Unauthorized"));
    expect(await storeGet(AppStore, "user")).toBeNull();
  });

  it("says so when the subscription fails", async () => {
    bridge = device({ listenFails: true });
    mount();
    await waitFor(() => expect(flash()).toBe("Error authenticating"));
  });
});

describe("users stored on this device", () => {
  it("works offline as a stored user whose e-mail differs in case, dropping the token", async () => {
    await storedUser({ id: "u-7", email: "Mixed.Case@Example.com", name: "Mia", token: "a.b.c", appView: "editor", currentId: "" });
    const before = service.requests.length;
    const root = mount();
    await waitFor(() => expect(bubbles()).toEqual(["M"]));
    type("email", "mixed.case@example.COM");
    expect(screen.getByText("Erase Mia from this device?")).toBeTruthy();
    press("Use offline");
    await waitFor(() => expect(root.gs.id).toBe("u-7"));
    expect(root.gs).toMatchObject({ token: "", appView: "editor", email: "Mixed.Case@Example.com" });
    expect((await readUserRecord())!.token).toBe("");
    expect(service.requests.slice(before)).toEqual([]);
  });

  it.each([
    ["", "Must enter email for account to sign in offline."],
    ["Stranger@Example.com", "User with email Stranger@Example.com not found on this device. You must sign in if using this device for the first time"],
  ])("refuses to work offline with the e-mail %j", async (email, shown) => {
    await storedUser({ id: "u-1", email: "someone@example.com", name: "Sam" });
    const root = mount();
    await waitFor(() => expect(bubbles()).toHaveLength(1));
    type("email", email);
    press("Use offline");
    await waitFor(() => expect(flash()).toBe(shown));
    expect(root.gs).toBe(DEFAULT_USER_RECORD);
  });

  it("fills the e-mail from a bubble, and shows no letter for an empty name", async () => {
    await storedUser({ id: "u-1", email: "first@example.com", name: "Zoë" });
    await storedUser({ id: "u-2", email: "second@example.com", name: "" });
    mount();
    await waitFor(() => expect(bubbles()).toEqual(["Z", ""]));
    fireEvent.click(document.querySelectorAll(".userBubble")[1]);
    expect(input("email").value).toBe("second@example.com");
    expect(screen.getByText("Erase from this device?", { exact: false })).toBeTruthy();
  });

  it("erases the only stored user through the dialog, or cancels", async () => {
    await storedUser({ id: "u-9", email: "Erin@Example.com", name: "Erin" });
    mount();
    await waitFor(() => expect(bubbles()).toEqual(["E"]));
    type("email", "erin@example.com");

    press("Erase Erin from this device?");
    expect(screen.getByText("Erase All Data for Erin?")).toBeTruthy();
    expect(flash()).toContain("Warning: Removing Erin from this device will delete ALL of their work");
    press("Cancel");
    await waitFor(() => expect(document.getElementById("login-modal")).not.toBeNull());
    expect(input("email").value).toBe("erin@example.com");

    press("Erase Erin from this device?");
    press("Erase Data");
    await waitFor(() => expect(document.getElementById("login-modal")).not.toBeNull());
    await waitFor(() => expect(bubbles()).toEqual([]));
    expect(screen.queryByText("Erase Erin from this device?")).toBeNull();
    expect(await listStoredUsers()).toEqual([]);
    expect(bridge.exists("u-9")).toBe(false);
  });
});

describe("look", () => {
  it.each([
    ["#FFF", TextureImages.logoWhite],
    ["#333", TextureImages.logoDark],
  ])("shows the logo that suits --white %s, and masks the password until the eye is pressed", (white, logo) => {
    document.documentElement.style.setProperty("--white", white);
    mount();
    expect((document.getElementById("login-logo") as HTMLImageElement).src).toBe(logo);
    expect(input("password").type).toBe("password");
    fireEvent.click(document.querySelector(".hidePassword")!);
    expect(input("password").type).toBe("text");
  });
});
