// The application's window.
import { currentBridge, invoke } from "./invoke";

/** The label of the window this page lives in. */
export function currentWindowLabel(): string {
  return currentBridge().metadata?.currentWindow.label ?? "main";
}

export function minimize(label: string = currentWindowLabel()): Promise<void> {
  return invoke("plugin:window|minimize", { label });
}

export function toggleMaximize(label: string = currentWindowLabel()): Promise<void> {
  return invoke("plugin:window|toggle_maximize", { label });
}

export function close(label: string = currentWindowLabel()): Promise<void> {
  return invoke("plugin:window|close", { label });
}

/** Tells the host this page takes up a close request itself, so the host waits for it. */
export function holdClose(label: string = currentWindowLabel()): Promise<void> {
  return invoke("plugin:window|hold_close", { label });
}
