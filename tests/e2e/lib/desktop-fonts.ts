// The desktop's font settings as a settings daemon announces them to every
// program on the display (XSETTINGS), for the scenario that runs now.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { onTestFinished } from "vitest";
import { runToEnd, runnerEnv, stopProcess, trackPid, untrackPid, waitFor } from "./processes";

/** XSETTINGS names and values, such as "Xft/Hinting": 1 or "Xft/HintStyle": "hintfull". */
export type DesktopSettings = Record<string, number | string>;

async function standIn(): Promise<string> {
  const binary = join(runnerEnv("E2E_WORK"), "xsettings-stand-in");
  if (existsSync(binary)) return binary;
  const source = join(process.cwd(), "tests/e2e/fixtures/xsettings-stand-in.c");
  const built = await runToEnd("cc", ["-O1", "-o", binary, source, "-lX11"], process.env, join(runnerEnv("E2E_WORK"), "xsettings-build"));
  if (built.code !== 0) throw new Error(`building the settings stand-in failed: ${built.stderr}`);
  return binary;
}

/**
 * Runs a settings daemon that announces `settings` on the scenario's display
 * until the scenario ends. Start it before the application.
 */
export async function announceDesktopSettings(settings: DesktopSettings): Promise<void> {
  const binary = await standIn();
  const args = Object.entries(settings).map(([name, value]) => `${name}=${value}`);
  const daemon = spawn(binary, args, { stdio: ["ignore", "pipe", "pipe"] });
  const pid = daemon.pid!;
  trackPid("xsettings", pid);
  onTestFinished(async () => {
    await stopProcess(pid);
    untrackPid("xsettings", pid);
  });
  let said = "";
  daemon.stdout.on("data", (chunk: Buffer) => (said += chunk.toString()));
  daemon.stderr.on("data", (chunk: Buffer) => (said += chunk.toString()));
  await waitFor("the settings daemon to own its selection", () => said.includes("ready") || (daemon.exitCode !== null ? Promise.reject(new Error(said)) : false), 10_000, 50);
}
