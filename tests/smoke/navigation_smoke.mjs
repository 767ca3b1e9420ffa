// The main view never leaves the application: navigations to other origins
// (what a file dropped on the window or a plain link would cause) are
// refused, while pages of the application still load. Drives the real
// executable through WebKitWebDriver on a virtual display of its own.
//
// usage: node navigation_smoke.mjs <tessolane-screenwriting>
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, chmodSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const exe = process.argv[2];
const work = mkdtempSync(join(tmpdir(), "tsl-nav-smoke-"));
const children = [];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function cleanup() {
  for (const child of children) child.kill();
  rmSync(work, { recursive: true, force: true });
}

function fail(message) {
  console.error(`FAIL: ${message}`);
  cleanup();
  process.exit(1);
}

async function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function startXvfb() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x900x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  children.push(xvfb);
  const display = await new Promise((resolve) => {
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.trim());
    });
    xvfb.on("exit", () => resolve(null));
  });
  if (!display) fail("Xvfb did not start");
  return `:${display}`;
}

async function main() {
  const display = await startXvfb();
  mkdirSync(join(work, "data"));
  mkdirSync(join(work, "runtime"), { mode: 0o700 });
  chmodSync(join(work, "runtime"), 0o700);
  const env = { ...process.env, DISPLAY: display, XDG_DATA_HOME: join(work, "data"),
    XDG_RUNTIME_DIR: join(work, "runtime") };

  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  children.push(driver);
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const response = await fetch(base + path, {
      method, headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return (await response.json()).value;
  };

  let session;
  for (let attempt = 0; attempt < 100 && !session; attempt++) {
    try {
      session = await call("POST", "/session", { capabilities: { alwaysMatch: {
        "webkitgtk:browserOptions": { binary: exe, args: ["--automation"] } } } });
    } catch {
      await sleep(100);  // the driver is not listening yet
    }
  }
  if (!session?.sessionId) fail(`no WebDriver session: ${JSON.stringify(session)}`);
  const sid = session.sessionId;
  const url = () => call("GET", `/session/${sid}/url`);

  // Waits until the view shows `expected`, or gives up after a generous while.
  const settle = async (expected) => {
    let current;
    for (let i = 0; i < 100; i++) {
      current = await url();
      if (current === expected) return current;
      await sleep(100);
    }
    return current;
  };
  if (await settle("tessolane://localhost/index.html") !== "tessolane://localhost/index.html")
    fail(`the page did not open: ${await url()}`);

  const run = (script, ...args) =>
    call("POST", `/session/${sid}/execute/sync`, { script, args });
  const go = (target) => run("location.href = arguments[0]; return 1;", target);

  // A refused navigation leaves the same document in place: a mark set on it
  // survives while the view is watched for a couple of seconds, longer than
  // a local navigation takes.
  for (const refused of ["file:///etc/hostname", "https://example.invalid/", "http://localhost/"]) {
    await run("window.__stay = arguments[0]; return 1;", refused);
    await go(refused);
    for (let i = 0; i < 20; i++) {
      await sleep(100);
      const now = await url();
      if (now !== "tessolane://localhost/index.html") fail(`${refused} navigated the view to ${now}`);
    }
    if (await run("return window.__stay;") !== refused) fail(`${refused} replaced the document`);
  }

  // Pages of the application still load.
  await go("tessolane://localhost/library");
  const now = await settle("tessolane://localhost/library");
  if (now !== "tessolane://localhost/library") fail(`an application page did not load: ${now}`);

  await call("DELETE", `/session/${sid}`);
  cleanup();
  console.log("navigation smoke: ok");
}

main().catch((error) => fail(error.stack ?? String(error)));
