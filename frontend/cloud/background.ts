// Requests started without waiting: their answers are not checked, and what
// they miss is caught up by the next synchronisation.
import { logFailure } from "../storage/log";

export function startWithoutWaiting(request: Promise<unknown>): void {
  request.catch((error) => logFailure("Background request failed:", error));
}
