// The editor and the library screen are most of the page's code, and the
// sign-in view needs neither: each loads as a chunk of its own, from the
// application protocol, once start-up knows which view comes first; the
// other follows after the first view is painted.
import { lazy } from "react";
import { logFailure } from "../../storage/log";

const loadEditor = () => import("../../editor/EditorRoot");
const loadLibrary = () => import("../library/ProfileView");
const loaders: Record<string, () => Promise<unknown>> = { editor: loadEditor, profile: loadLibrary };

export const EditorRoot = lazy(() => loadEditor().then((m) => ({ default: m.EditorRoot })));
export const ProfileView = lazy(() => loadLibrary().then((m) => ({ default: m.ProfileView })));

/** Loads the code of a view (the sign-in view's is in the page already). Never throws. */
export async function loadView(view: string): Promise<void> {
  try {
    await loaders[view]?.();
  } catch (error) {
    logFailure(`Error loading the ${view} view:`, error);
  }
}
