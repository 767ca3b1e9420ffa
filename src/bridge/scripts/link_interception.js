// Links that would open a new browsing context go to the system browser.
(function () {
  const opens = /^(https?:\/\/|mailto:|tel:)/;
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || !(event.target instanceof Element)) return;
    const link = event.target.closest("a");
    if (!link || link.target !== "_blank" || !opens.test(link.href)) return;
    event.preventDefault();
    window.__HOST_BRIDGE__.invoke("plugin:shell|open", { path: link.href }).catch(() => {});
  });
})();
