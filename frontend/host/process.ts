// Ending and restarting the application.
import { invoke } from "./invoke";

/** Saves the stores and starts the application again; never resolves. */
export function relaunch(): Promise<void> {
  return invoke("plugin:process|restart");
}

export function exit(code = 0): Promise<void> {
  return invoke("plugin:process|exit", { code });
}
