// A press on an element that itself carries data-drag-region (any value but
// "false") moves the window; a double press toggles maximise.
(function () {
  window.addEventListener("mousedown", (event) => {
    const element = event.target;
    if (!(element instanceof Element)) return;
    const value = element.getAttribute("data-drag-region");
    if (value === null || value === "false") return;
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const cmd = event.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging";
    window.__HOST_BRIDGE__.invoke(cmd).catch(() => {});
  }, true);
})();
