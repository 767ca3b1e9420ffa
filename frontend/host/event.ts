// Host events: listening and its end.
import type { HostEvent, UnlistenFn } from "./api";
import { registerCallback, unregisterCallback } from "./callbacks";
import { invoke } from "./invoke";

export type EventTarget =
  | { kind: "Any" }
  | { kind: "AnyLabel"; label: string }
  | { kind: "App" }
  | { kind: "Window"; label: string }
  | { kind: "Webview"; label: string }
  | { kind: "WebviewWindow"; label: string };

/** A text target means any window or web view with that label. */
export async function listen<T>(
  event: string,
  handler: (event: HostEvent<T>) => void,
  target?: string | EventTarget,
): Promise<UnlistenFn> {
  const resolved: EventTarget =
    typeof target === "string" ? { kind: "AnyLabel", label: target } : (target ?? { kind: "Any" });
  const handlerId = registerCallback(handler);
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event, target: resolved, handler: handlerId });
  } catch (error) {
    unregisterCallback(handlerId);
    throw error;
  }
  return async () => {
    unregisterCallback(handlerId);
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}
