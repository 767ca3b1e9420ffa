// A page that listens for deep links while later launches hand over: the real
// executable on a virtual display of its own, driven through WebKitWebDriver.
// usage: node page_events.mjs <tessolane-screenwriting>
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { remote } from "webdriverio";

const app = process.argv[2];
const work = mkdtempSync("/tmp/tsl-si-page-");
const started = [];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls; the limit only guards against a hang.
async function waitFor(what, probe, limitMs = 30_000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined && value !== false) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await sleep(100);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function start(command, args, env, output) {
  const child = spawn(command, args, { env, stdio: ["ignore", "ignore", output ?? "ignore"] });
  started.push(child);
  return child;
}

let browser = null;
try {
  mkdirSync(join(work, "data"));
  mkdirSync(join(work, "run"));
  chmodSync(join(work, "run"), 0o700);

  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  started.push(xvfb);
  const display = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    xvfb.once("exit", () => reject(new Error("Xvfb did not start")));
  });

  const env = { ...process.env, DISPLAY: display, XDG_RUNTIME_DIR: join(work, "run"), XDG_DATA_HOME: join(work, "data") };
  delete env.WAYLAND_DISPLAY;
  const port = await freePort();
  start("WebKitWebDriver", [`--port=${port}`], env);
  await waitFor("WebKitWebDriver", async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok);

  browser = await remote({
    hostname: "127.0.0.1",
    port,
    logLevel: "error",
    connectionRetryCount: 0,
    capabilities: {
      browserName: "tessolane-screenwriting",
      "wdio:enforceWebDriverClassic": true,
      "webkitgtk:browserOptions": { binary: app, args: ["--automation"] },
    },
  });

  await waitFor("the bridge", () => browser.execute(() => typeof window.__HOST_BRIDGE__ === "object"));
  await browser.execute(() => {
    const seen = (window.__deepLinks = []);
    const bridge = window.__HOST_BRIDGE__;
    const handler = bridge.transformCallback((event) => seen.push(event));
    return bridge.invoke("plugin:event|listen", { event: "deep-link://new-url", target: { kind: "Any" }, handler });
  });

  const launches = [
    { args: ["TESSOLANE-AUTH://callback?token=first"], delivered: "tessolane-auth://callback?token=first" },
    { args: ["tessolane-auth://callback?token=x", "--second"] },
    { args: ["https://example.com/?token=x"] },
    { args: ["tessolane-auth://callback?token=a|b"] },
    { args: [] },
    { args: ["tessolane-auth://callback?token=second"], delivered: "tessolane-auth://callback?token=second" },
    { args: ["tessolane-auth://callback?token=third"], delivered: "tessolane-auth://callback?token=third" },
  ];
  for (const launch of launches) {
    const result = spawnSync(app, launch.args, { env, timeout: 30_000 });
    assert.equal(result.status, 0, `launch ${JSON.stringify(launch.args)} ended with ${result.status}`);
  }

  // Each launch waited until the running instance had handled it, so the
  // events are on their way in order; the last one closes the list.
  const expected = launches.filter((l) => l.delivered).map((l) => l.delivered);
  const seen = await waitFor("the page's events", async () => {
    const events = await browser.execute(() => window.__deepLinks);
    return events.length >= expected.length ? events : undefined;
  });
  assert.equal(seen.length, expected.length, JSON.stringify(seen));
  seen.forEach((event, i) => {
    assert.deepEqual(Object.keys(event).sort(), ["event", "id", "payload"]);
    assert.equal(event.event, "deep-link://new-url");
    assert.equal(typeof event.id, "number");
    assert.deepEqual(event.payload, [expected[i]]);
  });
  const current = await browser.execute(() => window.__HOST_BRIDGE__.invoke("plugin:deep-link|get_current"));
  assert.deepEqual(current, [expected.at(-1)]);
  console.log(`ok: ${expected.length} links reached the page, ${launches.length - expected.length} were ignored`);
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  if (browser) await Promise.race([browser.deleteSession().catch(() => {}), sleep(10_000)]);
  for (const child of started.reverse()) child.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
}
