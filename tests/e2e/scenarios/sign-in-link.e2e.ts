import { existsSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { APP_STORE, decryptRecord, readStore, settingsStorePath } from "../lib/app-data";
import { waitFor } from "../lib/processes";
import { startApp } from "../lib/session";

interface SeenRequest {
  method: string;
  url: string;
  authorization: string | null;
}

function base64url(value: object): string {
  return Buffer.from(JSON.stringify(value)).toString("base64url");
}

const USER = {
  id: "linkUser01",
  email: "link@example.test",
  name: "Linked Writer",
  theme_color: "blue",
  dark_mode: false,
  background_image: "waves",
  cloud_save: false,
};

describe("sign-in through the browser", () => {
  it("takes the token of a tessolane-auth link from a second launch and signs the user in", async () => {
    const app = await startApp();
    const { browser, appData } = app;
    // No user on this device: the sign-in view, once the splash has gone.
    await waitFor(
      "the sign-in view",
      () => browser.execute(() => !!document.getElementById("login-modal") && !document.querySelector(".fullScreen")),
      30_000,
    );

    // The web service is outside the system: the page's requests to it are
    // answered here, and recorded.
    await browser.execute((user: typeof USER) => {
      const seen: SeenRequest[] = [];
      (window as unknown as { __e2eRequests: SeenRequest[] }).__e2eRequests = seen;
      window.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
        const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
        const headers = new Headers(init?.headers);
        seen.push({ method: init?.method ?? "GET", url, authorization: headers.get("Authorization") });
        const body = /\/user$/.test(url) ? user : { message: "Success!" };
        return new Response(JSON.stringify(body), { status: 200, headers: { "Content-Type": "application/json" } });
      };
    }, USER);

    const token = `${base64url({ alg: "HS256" })}.${base64url({ exp: Math.floor(Date.now() / 1000) + 3600 })}.sig`;
    const launch = await app.launchAgain([`tessolane-auth://auth?token=${token}`]);
    expect(launch.code).toBe(0);

    const request = await waitFor("the page to ask the service for the user", async () => {
      const seen = await browser.execute(
        () => (window as unknown as { __e2eRequests: SeenRequest[] }).__e2eRequests,
      );
      return seen.find((r) => r.method === "GET" && /\/user$/.test(r.url));
    });
    expect(request.authorization).toBe(`Bearer ${token}`);

    // The user is now the device's user, with the token inside the record.
    const settingsPath = settingsStorePath(appData, USER.id);
    const record = await waitFor("the signed-in user's record on disk", () => {
      if (!existsSync(settingsPath)) return undefined;
      const entry = readStore(settingsPath).get("global") as { tsln?: string } | undefined;
      return entry?.tsln ? decryptRecord(entry.tsln) : undefined;
    });
    expect(record).toMatchObject({ id: USER.id, email: USER.email, token, appView: "profile" });
    expect(readStore(join(appData, APP_STORE)).get("user")).toBe(USER.id);
  });
});
