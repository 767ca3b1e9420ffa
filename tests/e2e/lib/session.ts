// One application per scenario: a WebKitWebDriver of its own whose
// environment carries fresh data and runtime folders, a session that starts
// the real executable through tests/e2e/launch-app.sh, and, when the scenario
// ends, a record of a failure and the stopping of everything it started.
import { spawn } from "node:child_process";
import {
  chmodSync,
  closeSync,
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { expect, onTestFinished } from "vitest";
import { remote } from "webdriverio";
import {
  freePort,
  isAlive,
  readIfExists,
  runToEnd,
  runnerEnv,
  sleep,
  stopProcess,
  trackPid,
  untrackPid,
  waitFor,
  type Finished,
} from "./processes";

export const APP_ID = "tessolane-screenwriting";
export const APP_VERSION = "0.0.3";

export interface AppSession {
  browser: WebdriverIO.Browser;
  /** The scenario's folder: output of the application and the driver. */
  dir: string;
  /** The application data directory ($XDG_DATA_HOME/tessolane-screenwriting). */
  appData: string;
  /** What the application and any second launch see. */
  env: NodeJS.ProcessEnv;
  /** Waits for the application to end by itself and gives its exit code. */
  waitForExit(timeoutMs?: number): Promise<number>;
  /**
   * Starts the executable once more, as the system would for a second launch;
   * `env` changes its environment (an undefined value removes a variable).
   */
  launchAgain(args: string[], env?: NodeJS.ProcessEnv): Promise<Finished>;
  /** The application's process id. */
  pid(): number;
}

export interface StartOptions {
  /** Fills the application data directory before the application starts. */
  seed?: (appData: string) => void;
  /**
   * Starts the application again on the data, runtime folder and environment
   * of an earlier session whose application has ended: the same device.
   */
  again?: AppSession;
  /** Another build of the application to run in place of the suite's one. */
  executable?: string;
}

function scenarioSlug(): string {
  const name = expect.getState().currentTestName ?? "scenario";
  return name
    .replace(/[^A-Za-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 90);
}

interface Driver {
  pid: number;
  port: number;
}

async function answers(port: number): Promise<boolean> {
  const answer = await fetch(`http://127.0.0.1:${port}/status`).catch(() => null);
  return answer?.ok === true;
}

/**
 * A WebKitWebDriver of the scenario's own, on a free port. Another program
 * may take the port between the probe and the driver's start: the driver then
 * ends, and the next port is tried.
 */
async function startDriver(env: NodeJS.ProcessEnv, log: string): Promise<Driver> {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const logFd = openSync(log, "a");
    const child = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", logFd, logFd] });
    closeSync(logFd);
    const pid = child.pid!;
    trackPid("driver", pid);
    const ready = await waitFor(
      "WebKitWebDriver to answer",
      async () => ((await answers(port)) ? "up" : isAlive(pid) ? undefined : "ended"),
      15_000,
      50,
    );
    if (ready === "up") return { pid, port };
    untrackPid("driver", pid);
    if (attempt === 3) throw new Error(`WebKitWebDriver did not start:\n${readIfExists(log)}`);
  }
}

function appPid(dir: string): number | null {
  const text = readIfExists(join(dir, "app.pid")).trim();
  return text ? Number(text) : null;
}

async function keepFailure(dir: string, slug: string, browser: WebdriverIO.Browser | null): Promise<void> {
  const target = join(runnerEnv("E2E_FAILURES"), slug);
  mkdirSync(target, { recursive: true });
  let shot = false;
  if (browser) {
    try {
      await Promise.race([
        browser.saveScreenshot(join(target, "screenshot.png")),
        sleep(10_000).then(() => {
          throw new Error("screenshot timed out");
        }),
      ]);
      shot = true;
    } catch {
      // the session may be gone with the application; the display is still there
    }
  }
  if (!shot) {
    const shotFile = join(target, "screenshot.png");
    await runToEnd("import", ["-window", "root", shotFile], process.env, join(dir, "import"), 10_000).catch(
      () => undefined,
    );
  }
  if (browser) {
    try {
      const lines = await Promise.race([
        browser.execute(() => (window as unknown as { __e2eConsole?: string[] }).__e2eConsole ?? []),
        sleep(5000).then(() => [] as string[]),
      ]);
      if (lines.length > 0) writeFileSync(join(target, "page-console.txt"), lines.join("\n") + "\n");
    } catch {
      // no page to ask
    }
  }
  // The application's output (stderr, stdout), the driver's log, second
  // launches' output, the exit code, and the data directory as it was left.
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.isFile()) cpSync(join(dir, entry.name), join(target, entry.name === "stderr" ? "stderr.txt" : entry.name));
  }
  if (existsSync(join(dir, "data"))) cpSync(join(dir, "data"), join(target, "data"), { recursive: true });
}

// The page's console is not reachable through WebDriver; keep what it says
// from now on so a failure record can show it.
async function recordConsole(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => {
    const w = window as unknown as { __e2eConsole?: string[] };
    if (w.__e2eConsole) return;
    const lines: string[] = (w.__e2eConsole = []);
    const text = (value: unknown) =>
      value instanceof Error ? `${value.message}\n${value.stack ?? ""}` : typeof value === "string" ? value : JSON.stringify(value);
    for (const level of ["log", "info", "warn", "error"] as const) {
      const original = console[level].bind(console);
      console[level] = (...args: unknown[]) => {
        lines.push(`[${level}] ${args.map(text).join(" ")}`);
        original(...args);
      };
    }
    window.addEventListener("error", (event) => lines.push(`[uncaught] ${event.message}`));
    window.addEventListener("unhandledrejection", (event) => lines.push(`[unhandled rejection] ${text(event.reason)}`));
  });
}

/**
 * WebKitGTK answers a WebDriver screenshot only after the page has drawn a
 * new frame. Without accelerated compositing (the rendering policy on a
 * machine without a GPU, as under Xvfb here) an idle page draws none, and the
 * screenshot waits for ever. So while one is taken, a transparent pixel is
 * repainted every frame: the page's pixels stay as they are.
 */
function drawWhileScreenshotting(browser: WebdriverIO.Browser): void {
  type Page = Window & { __e2eRepaint?: () => void };
  browser.overwriteCommand("saveScreenshot", async function (this: WebdriverIO.Browser, original, filepath: string) {
    await browser
      .execute(() => {
        const page = window as Page;
        if (page.__e2eRepaint) return;
        const pixel = document.createElement("div");
        pixel.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
        document.documentElement.appendChild(pixel);
        let frame = 0;
        let handle = 0;
        const step = () => {
          pixel.style.background = frame++ % 2 ? "rgba(0,0,0,0)" : "rgba(255,255,255,0)";
          handle = requestAnimationFrame(step);
        };
        handle = requestAnimationFrame(step);
        page.__e2eRepaint = () => {
          cancelAnimationFrame(handle);
          pixel.remove();
          delete page.__e2eRepaint;
        };
      })
      .catch(() => undefined);
    try {
      return await original(filepath);
    } finally {
      await browser.execute(() => (window as Page).__e2eRepaint?.()).catch(() => undefined);
    }
  });
}

/**
 * Starts the application for the running scenario. Everything is stopped when
 * the scenario ends; a failed scenario first leaves its record under
 * E2E_FAILURES/<scenario>/.
 */
export async function startApp(options: StartOptions = {}): Promise<AppSession> {
  const slug = scenarioSlug();
  // Kept short: the single-instance socket lives in the runtime folder, and
  // a socket path has room for about a hundred bytes.
  const dir = options.again?.dir ?? mkdtempSync(join(runnerEnv("E2E_WORK"), "s"));
  const dataHome = join(dir, "data");
  const runtime = join(dir, "runtime");
  const appData = join(dataHome, APP_ID);
  if (options.again) {
    // What the last run left that would pass for this run's.
    for (const name of ["exit-code", "app.pid"]) rmSync(join(dir, name), { force: true });
  } else {
    mkdirSync(dataHome, { recursive: true });
    mkdirSync(runtime, { recursive: true });
    chmodSync(runtime, 0o700);
  }
  options.seed?.(appData);

  const env: NodeJS.ProcessEnv = options.again?.env ?? {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    XDG_RUNTIME_DIR: runtime,
    E2E_TEST_DIR: dir,
    ...(options.executable ? { E2E_APP: options.executable } : {}),
  };

  let driver: Driver | null = null;
  let browser: WebdriverIO.Browser | null = null;
  let ended = false;
  const launcherOptions = { binary: runnerEnv("E2E_LAUNCHER"), args: ["--automation"] };
  onTestFinished(async (context) => {
    if (context.task.result?.state === "fail") await keepFailure(dir, slug, browser);
    // An application that has ended leaves nothing for the session to close.
    if (browser && !ended && !existsSync(join(dir, "exit-code"))) {
      await Promise.race([browser.deleteSession().catch(() => undefined), sleep(15_000)]);
    }
    if (driver) {
      await stopProcess(driver.pid);
      untrackPid("driver", driver.pid);
    }
    const pid = ended ? null : appPid(dir);
    if (pid !== null) {
      await stopProcess(pid);
      untrackPid("app", pid);
    }
  });

  driver = await startDriver(env, join(dir, "driver.log"));
  browser = await openSession(driver, launcherOptions);
  const session = browser;
  let launches = 0;

  return {
    browser: session,
    dir,
    appData,
    env,
    async waitForExit(timeoutMs = 20_000) {
      const text = await waitFor(
        "the application to end",
        () => readIfExists(join(dir, "exit-code")).trim() || undefined,
        timeoutMs,
      );
      ended = true;
      return Number(text);
    },
    launchAgain(args: string[], changes: NodeJS.ProcessEnv = {}) {
      return runToEnd(runnerEnv("E2E_APP"), args, { ...env, ...changes }, join(dir, `launch-${++launches}`));
    },
    pid() {
      const pid = appPid(dir);
      if (pid === null) throw new Error("the application has not started");
      return pid;
    },
  };
}

async function openSession(driver: Driver, browserOptions: object): Promise<WebdriverIO.Browser> {
  const browser = await remote({
    hostname: "127.0.0.1",
    port: driver.port,
    logLevel: "error",
    connectionRetryCount: 0,
    capabilities: {
      browserName: APP_ID,
      // The driver speaks classic WebDriver; no BiDi socket.
      "wdio:enforceWebDriverClassic": true,
      "webkitgtk:browserOptions": browserOptions,
    } as WebdriverIO.Capabilities,
  });
  await recordConsole(browser);
  drawWhileScreenshotting(browser);
  return browser;
}

/** Processes, other than `except`, running the executable at `path`. */
export function processesOf(path: string, except: number[] = []): number[] {
  const found: number[] = [];
  for (const entry of readdirSync("/proc")) {
    const pid = Number(entry);
    if (!Number.isInteger(pid) || except.includes(pid)) continue;
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === path) found.push(pid);
    } catch {
      // gone, or not ours to look at
    }
  }
  return found;
}

/**
 * The application started again by itself (a relaunch after an update) from
 * `executable`, which the scenario's application ran: a new WebDriver session
 * attached to it through the inspector address that it inherited from the
 * first. It is stopped when the scenario ends.
 */
export async function attachToRelaunched(app: AppSession, executable: string, timeoutMs = 30_000): Promise<{ browser: WebdriverIO.Browser; pid: number }> {
  const first = app.pid();
  const pid = await waitFor("the relaunched application", () => processesOf(executable, [first])[0], timeoutMs);
  trackPid("relaunched", pid);
  let driver: Driver | null = null;
  let browser: WebdriverIO.Browser | null = null;
  onTestFinished(async () => {
    if (browser) await Promise.race([browser.deleteSession().catch(() => undefined), sleep(15_000)]);
    if (driver) {
      await stopProcess(driver.pid);
      untrackPid("driver", driver.pid);
    }
    await stopProcess(pid);
    untrackPid("relaunched", pid);
  });
  const environment = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
  const address = environment.find((entry) => entry.startsWith("WEBKIT_INSPECTOR_SERVER="))?.split("=")[1];
  if (!address) throw new Error("the relaunched application has no inspector address to attach to");
  driver = await startDriver(app.env, join(app.dir, "driver-relaunched.log"));
  // Its inspector listens once its window is up.
  const attached = await waitFor(
    "a session with the relaunched application",
    async () => openSession(driver!, { targetAddress: address }),
    timeoutMs,
    500,
  );
  browser = attached;
  return { browser: attached, pid };
}

/** The scenario's application output so far (for messages of failed checks). */
export function appOutput(app: AppSession): string {
  return readIfExists(join(app.dir, "stderr")) + readIfExists(join(app.dir, "stdout"));
}
