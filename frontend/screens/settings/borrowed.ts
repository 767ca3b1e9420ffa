// Two helpers that belong to the application root and the sign-in view. They
// stand here until those screens exist; then the imports point there.
import { serviceBaseUrl } from "../../build-settings";
import { open } from "../../host/shell";
import { logFailure } from "../../storage/log";

function decodeTokenPayload(token: string): Record<string, unknown> | null {
  try {
    const part = token.split(".")[1];
    if (part === undefined) return null;
    const base64 = part.replace(/-/g, "+").replace(/_/g, "/");
    const bytes = Uint8Array.from(atob(base64 + "=".repeat((4 - (base64.length % 4)) % 4)), (c) => c.charCodeAt(0));
    const payload: unknown = JSON.parse(new TextDecoder().decode(bytes));
    return typeof payload === "object" && payload !== null && !Array.isArray(payload) ? (payload as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function isTokenExpired(token: string): boolean {
  const payload = decodeTokenPayload(token);
  const exp = payload?.exp;
  if (typeof exp !== "number" || exp === 0) return true;
  return exp * 1000 < Date.now();
}

export function openAccountPage(): void {
  open(`${serviceBaseUrl()}/account`).catch((error) => logFailure("Failed to open the account page:", error));
}
