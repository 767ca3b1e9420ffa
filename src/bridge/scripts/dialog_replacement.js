// alert and confirm show system message boxes; confirm answers a promise.
(function () {
  const text = (message) => (message === undefined ? "" : String(message));
  window.alert = (message) => {
    window.__HOST_BRIDGE__.invoke("plugin:dialog|message", { message: text(message) }).catch(() => {});
  };
  window.confirm = (message) =>
    window.__HOST_BRIDGE__.invoke("plugin:dialog|confirm", { message: text(message) });
})();
