// Calls into the page through the host bridge the application installs.

// Not `error`: WebDriver clients take a result object with an `error` field
// for a failure of the command itself.
export type InvokeResult = { ok: true; value: unknown } | { ok: false; refusal: string };

/** Sends a host command from the page, as the frontend's own wrappers do. */
export async function invokeInPage(
  browser: WebdriverIO.Browser,
  cmd: string,
  args?: Record<string, unknown>,
): Promise<InvokeResult> {
  return browser.execute(
    async (cmd: string, args: Record<string, unknown> | null): Promise<InvokeResult> => {
      try {
        const bridge = window.__HOST_BRIDGE__;
        if (!bridge) return { ok: false, refusal: "no host bridge in the page" };
        return { ok: true, value: await bridge.invoke(cmd, args ?? undefined) };
      } catch (error) {
        const text = typeof error === "string" ? error : error instanceof Error ? error.message : JSON.stringify(error);
        return { ok: false, refusal: text };
      }
    },
    cmd,
    args ?? null,
  );
}

export async function invokeOk(browser: WebdriverIO.Browser, cmd: string, args?: Record<string, unknown>): Promise<unknown> {
  const result = await invokeInPage(browser, cmd, args);
  if (!result.ok) throw new Error(`${cmd} failed in the page: ${result.refusal}`);
  return result.value;
}

/**
 * Subscribes a recorder to a host event the way the frontend's `listen`
 * does; the events it receives collect in `window.__e2eEvents[name]`.
 */
export async function recordEvents(browser: WebdriverIO.Browser, event: string): Promise<void> {
  const error = await browser.execute(async (event: string): Promise<string | null> => {
    const bridge = window.__HOST_BRIDGE__;
    if (!bridge?.transformCallback) return "the bridge takes no callbacks";
    const store = ((window as unknown as { __e2eEvents?: Record<string, unknown[]> }).__e2eEvents ??= {});
    const seen: unknown[] = (store[event] = []);
    const handler = bridge.transformCallback((data: never) => {
      seen.push(data);
    });
    try {
      await bridge.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler });
      return null;
    } catch (error) {
      return String(error);
    }
  }, event);
  if (error) throw new Error(`listening to ${event} failed: ${error}`);
}

export async function recordedEvents(browser: WebdriverIO.Browser, event: string): Promise<unknown[]> {
  return browser.execute(
    (event: string) => (window as unknown as { __e2eEvents?: Record<string, unknown[]> }).__e2eEvents?.[event] ?? [],
    event,
  );
}
