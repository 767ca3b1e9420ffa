// Closing the window, signing out: the open script is saved first, and when
// that fails the writer is asked before anything is dropped.
import { listen } from "../../host/event";
import { close, holdClose } from "../../host/window";
import { logFailure } from "../../storage/log";

// The save a close (or a sign-out) waits for: the open editor's, while one
// is open. Kept here, apart from the editor's code, which the first views do
// not load.
type CloseSave = () => Promise<boolean>;
let closeSave: CloseSave | null = null;

/** Registers the save to run before the window closes; gives the function that takes it back. */
export function setCloseSave(save: CloseSave): () => void {
  closeSave = save;
  return () => {
    if (closeSave === save) closeSave = null;
  };
}

/** Whether a close has a save to wait for (an editor is open). */
export function hasCloseSave(): boolean {
  return closeSave !== null;
}

/** A save that takes longer than this counts as failed for a close: the writer is asked. */
export const CLOSE_SAVE_LIMIT_MS = 15_000;

/** Saves the open script before a close; true when nothing is left unsaved. */
export async function saveBeforeClosing(): Promise<boolean> {
  const save = closeSave;
  if (!save) return true;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<boolean>((resolve) => (timer = setTimeout(() => resolve(false), CLOSE_SAVE_LIMIT_MS)));
  try {
    return await Promise.race([save(), limit]);
  } finally {
    clearTimeout(timer);
  }
}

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
