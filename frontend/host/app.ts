// Facts about the application.
import { invoke } from "./invoke";

export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}
