// The editor and the library screen are most of the page's code, and the
// sign-in view needs neither: each loads as a chunk of its own, from the
// application protocol, once start-up knows which view comes first; the
// other follows after the first view is painted.
import { lazy, type ComponentType } from "react";
import { logFailure } from "../../storage/log";

type LoadedView = "editor" | "profile";

// A view whose code is in is rendered as the component itself: through
// `lazy` its first render would suspend anyway, and React holds a view that
// comes out of a suspense back for a few hundred milliseconds.
const loaded: Partial<Record<LoadedView, ComponentType>> = {};

const loaders: Record<LoadedView, () => Promise<ComponentType>> = {
  editor: () => import("../../editor/EditorRoot").then((m) => (loaded.editor = m.EditorRoot)),
  profile: () => import("../library/ProfileView").then((m) => (loaded.profile = m.ProfileView)),
};

const lazyViews: Record<LoadedView, ComponentType> = {
  editor: lazy(() => loaders.editor().then((component) => ({ default: component }))),
  profile: lazy(() => loaders.profile().then((component) => ({ default: component }))),
};

/** The component of a view: its code if loaded, a lazy stand-in that loads it otherwise. */
export function viewComponent(view: LoadedView): ComponentType {
  return loaded[view] ?? lazyViews[view];
}

/** Loads the code of a view (the sign-in view's is in the page already). Never throws. */
export async function loadView(view: string): Promise<void> {
  try {
    if (view === "editor" || view === "profile") await loaders[view]();
  } catch (error) {
    logFailure(`Error loading the ${view} view:`, error);
  }
}
