// A window manager on the suite's display, for scenarios that need the real
// window to be minimised or maximised: without one, X ignores such requests.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { onTestFinished } from "vitest";
import { runToEnd, stopProcess, trackPid, untrackPid, waitFor } from "./processes";

/** Starts openbox for the running scenario; it is stopped when the scenario ends. */
export async function startWindowManager(dir: string): Promise<void> {
  const child = spawn("openbox", ["--sm-disable"], { env: process.env, stdio: "ignore" });
  const pid = child.pid!;
  trackPid("wm", pid);
  onTestFinished(async () => {
    await stopProcess(pid);
    untrackPid("wm", pid);
  });
  // Ready once it has claimed the screen: the root window names it.
  await waitFor("openbox to manage the display", async () => {
    const { stdout } = await runToEnd("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], process.env, join(dir, "xprop"));
    return /window id/.test(stdout);
  });
}

/** The X window of a process whose title is `title`. */
export async function windowOf(dir: string, pid: number, title: string): Promise<string> {
  return waitFor(`the window of process ${pid}`, async () => {
    const { stdout } = await runToEnd("xdotool", ["search", "--onlyvisible", "--pid", String(pid), "--name", `^${title}$`], process.env, join(dir, "xdotool"));
    return stdout.trim().split("\n").filter(Boolean)[0];
  });
}

export interface WindowState {
  maximized: boolean;
  hidden: boolean;
}

export async function windowState(dir: string, windowId: string): Promise<WindowState> {
  const { stdout } = await runToEnd("xprop", ["-id", windowId, "_NET_WM_STATE", "WM_STATE"], process.env, join(dir, "xprop"));
  return {
    maximized: /_NET_WM_STATE_MAXIMIZED_VERT/.test(stdout) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(stdout),
    hidden: /_NET_WM_STATE_HIDDEN/.test(stdout) || /window state: Iconic/.test(stdout),
  };
}

/** Brings a minimised window back, as a click on its task-bar entry would. */
export async function activate(dir: string, windowId: string): Promise<void> {
  await runToEnd("xdotool", ["windowactivate", windowId], process.env, join(dir, "xdotool"));
}
