import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { APP_ORIGIN, startTestService, type TestService } from "./test-service";

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.close());

const post = (path: string, body: object | Uint8Array<ArrayBuffer>, headers: Record<string, string> = {}) =>
  fetch(`${service.url}/${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", ...headers },
    body: body instanceof Uint8Array ? body : JSON.stringify(body),
  });

describe("loopback web service", () => {
  it("answers the page's preflight for its origin", async () => {
    const response = await fetch(`${service.url}/save_screenplay`, { method: "OPTIONS" });
    expect(response.status).toBe(204);
    expect(response.headers.get("access-control-allow-origin")).toBe(APP_ORIGIN);
    expect(response.headers.get("access-control-allow-headers")).toMatch(/Authorization/);
    expect(response.headers.get("access-control-allow-headers")).toMatch(/Content-Encoding/);
  });

  it("registers, logs in with a signed token carrying exp, and refuses bad or expired tokens", async () => {
    expect(await (await post("register", { email: "new@example.com", password: "pw" })).json()).toEqual({ message: "Success!" });
    expect((await post("register", { email: "new@example.com", password: "pw" })).status).toBe(409);
    expect((await post("login", { email: "new@example.com", password: "wrong" })).status).toBe(401);
    const { token } = (await (await post("login", { email: "new@example.com", password: "pw" })).json()) as { token: string };
    const payload = JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString());
    expect(payload.exp * 1000).toBeGreaterThan(Date.now());

    const user = await fetch(`${service.url}/user`, { headers: { Authorization: `Bearer ${token}` } });
    expect(await user.json()).toMatchObject({ email: "new@example.com", cloud_save: true });
    const forged = token.slice(0, -2) + (token.endsWith("AA") ? "BB" : "AA");
    expect((await fetch(`${service.url}/user`, { headers: { Authorization: `Bearer ${forged}` } })).status).toBe(401);
    const account = [...service.users.values()].find((u) => u.email === "new@example.com")!;
    const expired = service.tokenFor(account, -10);
    expect((await fetch(`${service.url}/user`, { headers: { Authorization: `Bearer ${expired}` } })).status).toBe(401);
  });

  it("reads gzip bodies and keeps state per user", async () => {
    const a = service.addUser({ email: "a@example.com" });
    const b = service.addUser({ email: "b@example.com" });
    const body = gzipSync(Buffer.from(JSON.stringify({ id: "S1", settings: { version: 3, lastModified: "2026-01-01T00:00:00.000Z" }, screenplay: {}, characters: [], blacklist: [] })));
    const saved = await post("save_screenplay", new Uint8Array(body) as Uint8Array<ArrayBuffer>, { Authorization: `Bearer ${service.tokenFor(a)}`, "Content-Encoding": "gzip" });
    expect(await saved.json()).toEqual({ message: "Success!" });
    const dates = async (token: string) =>
      (await (await fetch(`${service.url}/get_screenplay_dates`, { headers: { Authorization: `Bearer ${token}` } })).json()) as { data: unknown[] };
    expect((await dates(service.tokenFor(a))).data).toEqual([
      { screenplay_id: "S1", version: 3, last_modified: "2026-01-01T00:00:00.000Z" },
    ]);
    expect((await dates(service.tokenFor(b))).data).toEqual([]);
  });

  it("answers the next sign-in with the look and cloud choice of the last uploaded user record", async () => {
    const user = service.addUser({ email: "look@example.com" });
    const token = service.tokenFor(user);
    const record = { id: user.id, themeColor: "blue", darkMode: true, backgroundImage: "darkDots", cloudSave: false, name: "ignored" };
    expect((await post("save_user_settings", record, { Authorization: `Bearer ${token}` })).status).toBe(200);
    const answer = await (await fetch(`${service.url}/user`, { headers: { Authorization: `Bearer ${token}` } })).json();
    expect(answer).toMatchObject({ theme_color: "blue", dark_mode: true, background_image: "darkDots", cloud_save: false, name: "look" });
  });
});

const form = (path: string, fields: Record<string, string>) =>
  fetch(`${service.url}/${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams(fields).toString(),
    redirect: "manual",
  });

const login = async (url: string, email: string, password: string) =>
  fetch(`${url}/login`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ email, password }) });

describe("account pages for the browser", () => {
  it("finishes a registered account with a name, keeping the address as one escaped value", async () => {
    const email = `Mixed+&"<x>@example.com`;
    expect((await post("register", { email, password: "pw 1" })).status).toBe(200);
    const page = await (await fetch(`${service.url}/new-account?user_email=${encodeURIComponent(email)}`)).text();
    expect(page).toContain(`value="Mixed+&amp;&quot;&lt;x&gt;@example.com"`);
    expect(page).not.toContain("<x>");

    expect((await form("new-account", { email, name: "Mo", password: "wrong" })).status).toBe(403);
    expect((await form("new-account", { email: email.toLowerCase(), name: "Mo", password: "pw 1" })).status).toBe(200);
    const token = ((await (await login(service.url, email.toUpperCase(), "pw 1")).json()) as { token: string }).token;
    const user = await fetch(`${service.url}/user`, { headers: { Authorization: `Bearer ${token}` } });
    expect(await user.json()).toMatchObject({ email, name: "Mo" });
  });

  it("creates an account from the page alone, and signs in in the browser with a link back to the application", async () => {
    expect((await form("new-account", { email: "page@example.com", name: "Pat", password: "pw" })).status).toBe(200);
    expect((await form("auth/google/", { email: "page@example.com", password: "bad" })).status).toBe(401);
    const answer = await form("auth/google/", { email: "page@example.com", password: "pw" });
    expect(answer.status).toBe(302);
    const link = new URL(answer.headers.get("location")!);
    expect(`${link.protocol}//${link.host}`).toBe("tessolane-auth://signin");
    const user = await fetch(`${service.url}/user`, { headers: { Authorization: `Bearer ${link.searchParams.get("token")}` } });
    expect(await user.json()).toMatchObject({ email: "page@example.com", name: "Pat" });
  });

  it("changes the name and the password on the account page", async () => {
    service.addUser({ email: "edit@example.com", password: "old" });
    expect((await form("account", { email: "edit@example.com", password: "nope", name: "X" })).status).toBe(401);
    expect((await form("account", { email: "edit@example.com", password: "old", name: "Eve", new_password: "new" })).status).toBe(200);
    expect((await login(service.url, "edit@example.com", "old")).status).toBe(401);
    expect((await login(service.url, "edit@example.com", "new")).status).toBe(200);
    expect([...service.users.values()].find((u) => u.email === "edit@example.com")!.name).toBe("Eve");
  });
});

describe("state file", () => {
  it("keeps accounts, their work and valid tokens across a restart, with no password in the clear", async () => {
    const dir = mkdtempSync(join(tmpdir(), "tsl-service-"));
    const stateFile = join(dir, "state", "service.json");
    const first = await startTestService({ stateFile });
    let token: string;
    try {
      await fetch(`${first.url}/register`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ email: "kept@example.com", password: "plain-secret" }),
      });
      token = ((await (await login(first.url, "kept@example.com", "plain-secret")).json()) as { token: string }).token;
      await fetch(`${first.url}/update_folder`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
        body: JSON.stringify({ name: "Drafts", lastModified: "2026-02-01T00:00:00.000Z", id: "F1" }),
      });
    } finally {
      await first.close();
    }
    expect(statSync(stateFile).mode & 0o777).toBe(0o600);
    expect(readFileSync(stateFile, "utf8")).not.toContain("plain-secret");

    const second = await startTestService({ stateFile });
    try {
      const folders = await fetch(`${second.url}/get_folders`, { headers: { Authorization: `Bearer ${token}` } });
      expect(await folders.json()).toEqual({ data: [{ folder_id: "F1", name: "Drafts", last_modified: "2026-02-01T00:00:00.000Z" }] });
      expect((await login(second.url, "kept@example.com", "plain-secret")).status).toBe(200);
    } finally {
      await second.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
