// A tooltip goes once its control is used. The window system shows a
// control's title again after a click (and it can cover what the writer
// clicks next, such as the note field under "Add"), so a pressed control
// lends out its title until the pointer leaves it.
const LENT = "data-lent-title";

function giveBack(element: Element): void {
  const title = element.getAttribute(LENT);
  element.removeAttribute(LENT);
  if (title !== null && !element.hasAttribute("title")) element.setAttribute("title", title);
}

function onPress(event: Event): void {
  const target = event.target instanceof Element ? event.target.closest("[title]") : null;
  if (target === null) return;
  target.setAttribute(LENT, target.getAttribute("title") ?? "");
  target.removeAttribute("title");
  const leave = () => {
    target.removeEventListener("mouseleave", leave);
    giveBack(target);
  };
  target.addEventListener("mouseleave", leave);
}

let users = 0;

/** Takes a pressed control's tooltip away while the pointer stays on it; gives the removal. */
export function hideTooltipsOnUse(): () => void {
  if (users++ === 0) document.addEventListener("pointerdown", onPress, true);
  return () => {
    if (--users === 0) document.removeEventListener("pointerdown", onPress, true);
  };
}
