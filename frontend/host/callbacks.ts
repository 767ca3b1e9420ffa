// Page callbacks that the host calls by number (event handlers, channels).
import { currentBridge } from "./invoke";

export function registerCallback<T>(fn: (data: T) => void, once = false): number {
  const bridge = currentBridge();
  if (!bridge.transformCallback) throw new Error("host bridge cannot take callbacks");
  return bridge.transformCallback(fn as (data: never) => void, once);
}

export function unregisterCallback(id: number): void {
  currentBridge().unregisterCallback?.(id);
}
