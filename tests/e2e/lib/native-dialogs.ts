// Answering the application's native file dialogs as a writer does: the
// dialog is a real GTK window on the test display, driven with xdotool.
import { execFileSync } from "node:child_process";
import { waitFor } from "./processes";

function xdotool(...args: string[]): string {
  try {
    return execFileSync("xdotool", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
  } catch {
    // No match makes xdotool exit 1 with nothing on its output.
    return "";
  }
}

/** Every window mapped on the display now. */
export function shownWindows(): string[] {
  return xdotool("search", "--onlyvisible", "--name", "").split("\n").filter(Boolean);
}

/** Waits for a window that was not among `before` and gives its id. */
export async function waitForNewWindow(before: readonly string[], what: string, timeoutMs = 20_000): Promise<string> {
  return waitFor(what, () => shownWindows().find((id) => !before.includes(id)), timeoutMs, 200);
}

/** Types a whole path into the save dialog's name field, which takes an absolute path, and accepts it. */
export async function answerFileDialog(window: string, path: string): Promise<void> {
  xdotool("windowfocus", "--sync", window);
  xdotool("mousemove", "--window", window, "40", "40");
  xdotool("key", "--clearmodifiers", "ctrl+a");
  xdotool("type", "--delay", "20", path);
  xdotool("key", "Return");
  await waitFor("the file dialog to close", () => (shownWindows().includes(window) ? undefined : true), 20_000, 200);
}
