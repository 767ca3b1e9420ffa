// Closing the window, signing out: the open script is saved first, and when
// that fails the writer is asked before anything is dropped.
import { saveBeforeClosing } from "../../editor/save";
import { listen } from "../../host/event";
import { close, holdClose } from "../../host/window";
import { logFailure } from "../../storage/log";

export const CLOSE_REQUESTED_EVENT = "window://close-requested";
export const CLOSE_ANYWAY_TEXT = "Your latest changes could not be saved. Close anyway?";

/** Shows the question; answers true for "Close", false for "Keep Open". */
export type AskToClose = () => Promise<boolean>;

let ask: AskToClose = async () => false;

/** The root's way of asking; the last one set is used. */
export function setAskToClose(asker: AskToClose): void {
  ask = asker;
}

/** Saves the open script; when that fails, asks. True when the writer may go. */
export async function confirmLeaving(): Promise<boolean> {
  if (await saveBeforeClosing()) return true;
  return ask();
}

let closing = false;

/** Saves, asks when the save failed, then closes the window (or leaves everything as it was). */
export async function closeWindowSafely(): Promise<void> {
  // A second request while one is under way changes nothing.
  if (closing) return;
  closing = true;
  try {
    if (await confirmLeaving()) await close();
  } catch (error) {
    logFailure("Error closing the window:", error);
  } finally {
    closing = false;
  }
}

/**
 * Takes up the host's close requests (the window manager, Alt+F4): each one
 * is acknowledged at once, so the host waits, then handled as the title
 * bar's close. Gives the function that stops listening.
 */
export async function answerCloseRequests(): Promise<() => void> {
  const unlisten = await listen(CLOSE_REQUESTED_EVENT, () => {
    holdClose().catch((error) => logFailure("Error holding the close:", error));
    void closeWindowSafely();
  });
  return () => void unlisten().catch(() => {});
}
