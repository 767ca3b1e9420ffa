// Tells the host when the first view is on screen, for the start-up
// benchmark (the host logs it as a milestone and nothing else happens), and
// runs what start-up put off until then.

declare global {
  interface Window {
    webkit?: { messageHandlers?: { milestone?: { postMessage(name: string): void } } };
  }
}

// The editor is in the page once its first page is; the other views as soon as they render.
function viewInPage(view: string): boolean {
  if (view === "editor") return document.querySelector("#contentEditable .page") !== null;
  return document.querySelector("#appRoot > :not(.fullScreen):not(#header-title)") !== null;
}

/** Waits for the view, then for the second animation frame after it, then reports and calls `painted`. */
export function reportFirstViewPainted(view: string, painted: () => void = () => {}): () => void {
  let frame = 0;
  let after = -1;
  const step = () => {
    if (after < 0 && viewInPage(view)) after = 0;
    if (after >= 0 && ++after > 2) {
      window.webkit?.messageHandlers?.milestone?.postMessage("first view painted");
      painted();
      return;
    }
    frame = requestAnimationFrame(step);
  };
  frame = requestAnimationFrame(step);
  return () => cancelAnimationFrame(frame);
}
