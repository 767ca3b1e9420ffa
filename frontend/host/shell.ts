// Opening addresses outside the application.
import { invoke } from "./invoke";

/** Opens a web address in the system browser. */
export function open(url: string): Promise<void> {
  return invoke("plugin:shell|open", { path: url });
}
