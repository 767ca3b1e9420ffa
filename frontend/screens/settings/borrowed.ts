// A helper that belongs to the sign-in view. It stands here until that
// screen exists; then the import points there.
import { serviceBaseUrl } from "../../build-settings";
import { open } from "../../host/shell";
import { logFailure } from "../../storage/log";

export function openAccountPage(): void {
  open(`${serviceBaseUrl()}/account`).catch((error) => logFailure("Failed to open the account page:", error));
}
