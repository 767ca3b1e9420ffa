// The start-up update check of the update test builds against a loopback
// https update server (lib/update-server.ts): an update found, downloaded,
// installed and relaunched; a package whose signature fails; a server that
// never answers.
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { invokeOk } from "../lib/page";
import { runnerEnv, waitFor } from "../lib/processes";
import { artifactFolder, splashState, untilSplash, waitForView } from "../lib/screens";
import { attachToRelaunched, processesOf, startApp } from "../lib/session";
import { signPackage, startUpdateServer, updateBuilds, type UpdateBuilds } from "../lib/update-server";

const digest = (bytes: Buffer) => createHash("sha256").update(bytes).digest("hex");

interface Setting {
  builds: UpdateBuilds;
  dir: string;
  /** A copy of the update test build for the scenario's application to run and replace. */
  executable: string;
}

function setting(): Setting {
  const builds = updateBuilds();
  const dir = mkdtempSync(join(runnerEnv("E2E_WORK"), "u"));
  mkdirSync(join(dir, "bin"));
  const executable = join(dir, "bin", "tessolane-screenwriting");
  copyFileSync(builds.app, executable);
  return { builds, dir, executable };
}

/** The release of the newer build, with the package under /pkg/ signed by `signature`. */
function release(base: string, version: string, signature: string): string {
  return JSON.stringify({
    version,
    notes: "A newer build",
    pub_date: "2025-01-02T03:04:05Z",
    platforms: { linux: { url: `${base}/pkg/next`, signature } },
  });
}

// Every splash status the page shows from now on, in order.
async function recordSplashTexts(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => {
    const page = window as unknown as { __splashTexts?: string[] };
    const texts: string[] = (page.__splashTexts = []);
    let last = "";
    new MutationObserver(() => {
      const text = document.querySelector(".fullScreen p")?.textContent ?? "";
      if (text && text !== last) texts.push((last = text));
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

describe("updates at start-up", () => {
  it("finds a signed update, downloads it with progress on the splash, installs it and relaunches as the new version", async () => {
    const { builds, dir, executable } = setting();
    const server = await startUpdateServer(builds, dir);
    const pkg = join(dir, "next");
    copyFileSync(builds.next, pkg);
    const bytes = readFileSync(pkg);
    const signature = await signPackage(builds, pkg);
    // The check is answered once the splash is watched; the package's head
    // comes a moment before its body, which comes in pieces: each text has
    // its time on the splash.
    let watching = () => {};
    const watched = new Promise<void>((resolve) => (watching = resolve));
    server.routes.set(`/updater/linux/${builds.appVersion}`, { body: release(server.base, builds.nextVersion, signature), after: watched });
    server.routes.set(`/updater/linux/${builds.nextVersion}`, { status: 204 });
    server.routes.set("/pkg/next", { body: bytes, headMs: 500, pieceBytes: 1 << 20, gapMs: 20 });

    const app = await startApp({ executable });
    await recordSplashTexts(app.browser);
    watching();
    const texts = await app.browser.executeAsync((done: (texts: string[]) => void) => {
      const page = window as unknown as { __splashTexts: string[] };
      const look = () => (page.__splashTexts.includes("Download Finished") ? done(page.__splashTexts) : setTimeout(look, 5));
      look();
    });

    // Started with the length, the running sum of the blocks, finished.
    const total = bytes.length;
    const started = texts.indexOf(`Started Downloading ${total} bytes`);
    expect(started, texts.join("\n")).toBeGreaterThanOrEqual(0);
    const finished = texts.indexOf("Download Finished");
    const sums = texts.slice(started + 1, finished).map((text) => {
      const match = /^Downloaded (\d+) from (\d+)$/.exec(text);
      expect(match, text).not.toBeNull();
      expect(Number(match![2])).toBe(total);
      return Number(match![1]);
    });
    expect(sums.length).toBeGreaterThan(1);
    expect(sums).toEqual([...sums].sort((a, b) => a - b));
    expect(sums.at(-1)!).toBeLessThanOrEqual(total);
    // Then only the install's own text, if the page drew it yet.
    expect(texts.slice(finished + 1).filter((text) => text !== "Update Installed")).toEqual([]);

    // The old process ends; the new build stands in its place and starts.
    expect(await app.waitForExit(60_000)).toBe(0);
    expect(digest(readFileSync(executable))).toBe(digest(bytes));
    const relaunched = await attachToRelaunched(app, executable);
    expect(await invokeOk(relaunched.browser, "plugin:app|version")).toBe(builds.nextVersion);
    await waitForView(relaunched.browser, "login");
    // It asked the server as the new version, which has nothing newer.
    const asked = server.requests.filter((r) => r.path === `/updater/linux/${builds.nextVersion}`);
    expect(asked.length).toBe(1);
    expect(asked[0].userAgent).toBe(`tessolane-updater/${builds.nextVersion}`);
  });

  it("refuses a package whose signature fails, says so on the splash, keeps the executable and starts", async () => {
    const { builds, dir, executable } = setting();
    const server = await startUpdateServer(builds, dir);
    const pkg = join(dir, "next");
    copyFileSync(builds.next, pkg);
    const signature = await signPackage(builds, pkg);
    const changed = readFileSync(pkg);
    changed[changed.length >> 1] ^= 1;
    writeFileSync(pkg, changed);
    server.routes.set(`/updater/linux/${builds.appVersion}`, { body: release(server.base, builds.nextVersion, signature) });
    server.routes.set("/pkg/next", { body: changed });
    const before = digest(readFileSync(executable));

    const app = await startApp({ executable });
    const failed = await untilSplash(app.browser, "the failure on the splash", (s) => s.status?.startsWith("Update check failed: ") === true, 60_000);
    expect(failed.status).toBe("Update check failed: the package signature does not match its contents");
    expect(server.requests.map((r) => r.path)).toContain("/pkg/next");
    await waitForView(app.browser, "login");
    expect(digest(readFileSync(executable))).toBe(before);
    expect(processesOf(executable)).toEqual([app.pid()]);
  });

  it("gives up on an update server that never answers after the check's limit, and the first view appears", async () => {
    const { builds, dir, executable } = setting();
    const server = await startUpdateServer(builds, dir);
    server.routes.set(`/updater/linux/${builds.appVersion}`, { hang: true });

    const app = await startApp({ executable });
    const failed = await untilSplash(app.browser, "the failure on the splash", (s) => s.status?.startsWith("Update check failed: ") === true, 90_000);
    const failedAt = Date.now();
    const askedAt = await waitFor("the check to reach the server", () => server.requests[0]?.at);
    // Given up at the limit on the whole answer (30 s), not before.
    expect(failedAt - askedAt).toBeGreaterThan(29_000);
    expect(failed.status).toMatch(/^Update check failed: error sending request for url \(https:\/\/.*\): Operation timed out/);
    // The first view is under the still opaque splash, which then goes.
    expect(failed).toMatchObject({ view: "login", splash: true, opacity: "1" });
    await app.browser.saveScreenshot(join(artifactFolder("updates"), "check-given-up.png"));
    await untilSplash(app.browser, "the splash to go", (s) => !s.splash, 15_000);
    expect(Date.now() - failedAt).toBeGreaterThan(4500);
    expect((await splashState(app.browser))?.view).toBe("login");
  });

  // A package's limits: a rate it must keep over each minute, and a size.
  const limits = [
    {
      name: "sent at 2 bytes a second",
      route: (bytes: Buffer) => ({ body: bytes, pieceBytes: 2, gapMs: 1000 }),
      text: "the answer is too slow: less than 16384 bytes a second over 60 seconds",
      within: [55_000, 100_000],
    },
    {
      name: "announced at 1 GiB",
      route: (bytes: Buffer) => ({ body: bytes.subarray(0, 4096), announce: 1 << 30 }),
      text: "the answer is larger than 268435456 bytes",
      within: [0, 20_000],
    },
  ];
  it.each(limits)("gives up on a package $name, says so on the splash, keeps the executable and starts", async ({ route, text, within }) => {
    const { builds, dir, executable } = setting();
    const server = await startUpdateServer(builds, dir);
    const pkg = join(dir, "next");
    copyFileSync(builds.next, pkg);
    const signature = await signPackage(builds, pkg);
    server.routes.set(`/updater/linux/${builds.appVersion}`, { body: release(server.base, builds.nextVersion, signature) });
    server.routes.set("/pkg/next", route(readFileSync(pkg)));
    const before = digest(readFileSync(executable));

    const app = await startApp({ executable });
    const failed = await untilSplash(app.browser, "the failure on the splash", (s) => s.status?.startsWith("Update check failed: ") === true, 150_000);
    const failedAt = Date.now();
    const askedAt = await waitFor("the package to be asked for", () => server.requests.find((r) => r.path === "/pkg/next")?.at);
    expect(failedAt - askedAt).toBeGreaterThanOrEqual(within[0]);
    expect(failedAt - askedAt).toBeLessThan(within[1]);
    expect(failed.status).toBe(`Update check failed: error sending request for url (${server.base}/pkg/next): ${text}`);
    await waitForView(app.browser, "login");
    expect(digest(readFileSync(executable))).toBe(before);
    expect(processesOf(executable)).toEqual([app.pid()]);
  }, 180_000);
});
