// The page's door to the host. Called with this page's metadata; installs
// the non-writable global __HOST_BRIDGE__.
(function (metadata) {
  if (Object.prototype.hasOwnProperty.call(window, "__HOST_BRIDGE__")) return;
  // Taken now, before page code could replace them.
  const fetchFn = window.fetch.bind(window);
  const HeadersCtor = window.Headers;
  const callbacks = new Map();
  let nextCallback = 1;

  function transformCallback(fn, once) {
    const id = nextCallback++;
    callbacks.set(id, once ? (data) => { callbacks.delete(id); fn(data); } : fn);
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  // Events and channel messages arrive here; a removed callback drops them.
  function runCallback(id, data) {
    const fn = callbacks.get(id);
    if (fn) fn(data);
  }
  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }
  async function invoke(cmd, args = {}, options = {}) {
    const headers = new HeadersCtor((options && options.headers) || {});
    let body;
    if (isBytes(args)) {
      body = args;
      headers.set("Content-Type", "application/octet-stream");
    } else {
      body = JSON.stringify(args === undefined ? {} : args);
      headers.set("Content-Type", "application/json");
    }
    const response = await fetchFn("ipc://localhost/" + encodeURIComponent(cmd), {
      method: "POST",
      body,
      headers,
    });
    const type = response.headers.get("Content-Type") || "";
    let value;
    if (type.startsWith("application/octet-stream")) {
      value = await response.arrayBuffer();
    } else {
      const text = await response.text();
      value = text === "" ? null : JSON.parse(text);
    }
    if (!response.ok) throw value;
    return value;
  }

  Object.freeze(metadata.currentWindow);
  Object.freeze(metadata.currentWebview);
  Object.defineProperty(window, "__HOST_BRIDGE__", {
    value: Object.freeze({
      invoke,
      transformCallback,
      unregisterCallback,
      runCallback,
      metadata: Object.freeze(metadata),
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})
