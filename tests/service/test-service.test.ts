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
});
