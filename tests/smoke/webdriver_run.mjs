// Shared by the smoke tests that drive the real executable through
// WebKitWebDriver on a virtual display of their own: a work folder, the
// display, the driver and one session, all stopped by cleanup().
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Polls `probe` until it gives something other than undefined or false; the
// limit only guards against a hang.
export async function waitFor(probe, limitMs = 30_000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false) return value;
    if (Date.now() > deadline) return undefined;
    await sleep(100);
  }
}

export class SmokeRun {
  constructor(name) {
    this.name = name;
    this.work = mkdtempSync(join(tmpdir(), `tsl-${name}-`));
    this.children = [];
    this.pids = []; // processes started by the application itself
  }

  cleanup() {
    for (const child of this.children) child.kill();
    for (const pid of this.pids) {
      try {
        process.kill(pid);
      } catch {
        // already gone
      }
    }
    rmSync(this.work, { recursive: true, force: true });
  }

  fail(message) {
    console.error(`FAIL: ${message}`);
    this.cleanup();
    process.exit(1);
  }

  // The display, fresh data and runtime folders, and the environment that
  // the driver and every launch of the application see.
  async start() {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x900x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    this.children.push(xvfb);
    const display = await new Promise((resolve) => {
      let text = "";
      xvfb.stdio[3].on("data", (chunk) => {
        text += chunk;
        if (text.includes("\n")) resolve(text.trim());
      });
      xvfb.on("exit", () => resolve(null));
    });
    if (!display) this.fail("Xvfb did not start");
    mkdirSync(join(this.work, "data"));
    mkdirSync(join(this.work, "runtime"), { mode: 0o700 });
    chmodSync(join(this.work, "runtime"), 0o700);
    this.env = {
      ...process.env,
      DISPLAY: `:${display}`,
      XDG_DATA_HOME: join(this.work, "data"),
      XDG_RUNTIME_DIR: join(this.work, "runtime"),
    };
    delete this.env.WAYLAND_DISPLAY;
    return this.env;
  }

  // A session whose browser is `binary` started with `args`; resolves once
  // the page is at `page`.
  async session(binary, args, page = "tessolane://localhost/index.html") {
    const port = await freePort();
    this.children.push(spawn("WebKitWebDriver", [`--port=${port}`], { env: this.env, stdio: "ignore" }));
    const base = `http://127.0.0.1:${port}`;
    const call = async (method, path, body) => {
      const response = await fetch(base + path, {
        method,
        headers: { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return (await response.json()).value;
    };
    let created;
    for (let attempt = 0; attempt < 100 && !created; attempt++) {
      try {
        created = await call("POST", "/session", {
          capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
        });
      } catch {
        await sleep(100); // the driver is not listening yet
      }
    }
    if (!created?.sessionId) this.fail(`no WebDriver session: ${JSON.stringify(created)}`);
    const sid = created.sessionId;
    const session = {
      call,
      url: () => call("GET", `/session/${sid}/url`),
      run: (script, ...args) => call("POST", `/session/${sid}/execute/sync`, { script, args }),
      close: () => call("DELETE", `/session/${sid}`).catch(() => undefined),
    };
    if (!(await waitFor(async () => (await session.url()) === page, 10_000)))
      this.fail(`the page did not open: ${await session.url()}`);
    return session;
  }
}
