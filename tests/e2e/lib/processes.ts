// Small process and polling helpers shared by the scenarios.
import { spawn, type ChildProcess } from "node:child_process";
import { closeSync, existsSync, openSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";

/** The variables tests/e2e/run.sh provides; a scenario cannot run without them. */
export function runnerEnv(name: "E2E_APP" | "E2E_LAUNCHER" | "E2E_WORK" | "E2E_PIDS" | "E2E_FAILURES"): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the suite through tests/e2e/run.sh`);
  return value;
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Polls until `probe` gives something other than undefined, null or false
 * and returns it; fails with `what` after `timeoutMs`. Null counts as not yet
 * because WebDriver hands a script's undefined back as null.
 */
export async function waitFor<T>(
  what: string,
  probe: () => T | Promise<T>,
  timeoutMs = 20_000,
  intervalMs = 100,
): Promise<Exclude<Awaited<T>, undefined | null | false>> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown = null;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== null && value !== false) {
        return value as Exclude<Awaited<T>, undefined | null | false>;
      }
      lastError = null;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      const cause = lastError ? ` (last error: ${String(lastError)})` : "";
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${cause}`);
    }
    await sleep(intervalMs);
  }
}

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

export function isAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** TERM, then KILL if the process is still there after `graceMs`. */
export async function stopProcess(pid: number, graceMs = 5000): Promise<void> {
  if (!isAlive(pid)) return;
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  const deadline = Date.now() + graceMs;
  while (isAlive(pid) && Date.now() < deadline) await sleep(50);
  if (isAlive(pid)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // gone in the meantime
    }
  }
}

/** Notes a process in the run's list, so run.sh can stop it if we cannot. */
export function trackPid(name: string, pid: number): void {
  writeFileSync(join(runnerEnv("E2E_PIDS"), `${name}-${pid}`), String(pid));
}

export function untrackPid(name: string, pid: number): void {
  rmSync(join(runnerEnv("E2E_PIDS"), `${name}-${pid}`), { force: true });
}

export interface Finished {
  code: number | null;
  signal: NodeJS.Signals | null;
  stdout: string;
  stderr: string;
}

/**
 * Runs a program to its end; kills it and fails when it takes longer than
 * `timeoutMs`. Its output goes to files (`<outputPrefix>.stdout`, `.stderr`):
 * helpers it starts may keep inherited pipes open long after it ended.
 */
export function runToEnd(
  program: string,
  args: string[],
  env: NodeJS.ProcessEnv,
  outputPrefix: string,
  timeoutMs = 30_000,
): Promise<Finished> {
  return new Promise((resolve, reject) => {
    const out = openSync(`${outputPrefix}.stdout`, "w");
    const err = openSync(`${outputPrefix}.stderr`, "w");
    const child: ChildProcess = spawn(program, args, { env, stdio: ["ignore", out, err] });
    closeSync(out);
    closeSync(err);
    const pid = child.pid;
    if (pid !== undefined) trackPid("run", pid);
    const done = () => {
      clearTimeout(timer);
      if (pid !== undefined) untrackPid("run", pid);
    };
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      done();
      const stderr = readIfExists(`${outputPrefix}.stderr`);
      reject(new Error(`${program} ${args.join(" ")} did not end within ${timeoutMs} ms\n${stderr}`));
    }, timeoutMs);
    child.once("error", (error) => {
      done();
      reject(error);
    });
    child.once("exit", (code, signal) => {
      done();
      resolve({
        code,
        signal,
        stdout: readIfExists(`${outputPrefix}.stdout`),
        stderr: readIfExists(`${outputPrefix}.stderr`),
      });
    });
  });
}

export function readIfExists(path: string): string {
  return existsSync(path) ? readFileSync(path, "utf8") : "";
}
