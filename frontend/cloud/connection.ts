// The process-wide flag of the last web-service request, with one listener slot.

export type ConnectionListener = (connected: boolean) => void;

let connected = false;
let listener: ConnectionListener | null = null;

export function setConnectionState(state: boolean): void {
  connected = state;
  listener?.(state);
}

export function getConnectionState(): boolean {
  return connected;
}

/** Registering replaces the previous listener; null clears the slot. */
export function onConnectionStateChange(next: ConnectionListener | null): void {
  listener = next;
}

export const ConnectionStatusHolder = {
  setConnectionState,
  getConnectionState,
  onConnectionStateChange,
};
