// The one door to the host. In the application the host installs
// `__HOST_BRIDGE__` before any page script runs; tests install a fake with
// `setBridge`.

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer | number[];

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface HostBridge {
  invoke(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  metadata?: {
    currentWindow: { label: string };
    currentWebview: { label: string };
  };
  /** Registers a page callback that the host can call by its id (events, channels). */
  transformCallback?(fn: (data: never) => void, once?: boolean): number;
  unregisterCallback?(id: number): void;
}

declare global {
  interface Window {
    __HOST_BRIDGE__?: HostBridge;
  }
}

let installed: HostBridge | null = null;

/** Replaces the host bridge (tests); `null` goes back to the page global. */
export function setBridge(bridge: HostBridge | null): void {
  installed = bridge;
}

export function currentBridge(): HostBridge {
  const bridge = installed ?? (typeof window !== "undefined" ? window.__HOST_BRIDGE__ : undefined);
  if (!bridge) throw new Error("host bridge is not available");
  return bridge;
}

export function invoke<T = unknown>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T> {
  return currentBridge().invoke(cmd, args, options) as Promise<T>;
}
