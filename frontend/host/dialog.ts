// Native dialogs of the host.
import type { SaveDialogOptions } from "./api";
import { invoke } from "./invoke";

/** The chosen path, or null when the user cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}
