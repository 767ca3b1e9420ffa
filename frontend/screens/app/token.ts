// The bearer token is a JSON Web Token; only its payload's expiry matters here.

/** The token's payload object, or null when it cannot be read. */
export function decodeTokenPayload(token: string): Record<string, unknown> | null {
  try {
    const part = token.split(".")[1];
    if (!part) return null;
    // base64url without padding is what issuers send; atob wants the plain alphabet.
    const plain = part.replace(/-/g, "+").replace(/_/g, "/");
    const padded = plain + "=".repeat((4 - (plain.length % 4)) % 4);
    const binary = atob(padded);
    const bytes = Uint8Array.from(binary, (ch) => ch.charCodeAt(0));
    const payload: unknown = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
    if (typeof payload !== "object" || payload === null || Array.isArray(payload)) return null;
    return payload as Record<string, unknown>;
  } catch {
    return null;
  }
}

/** Unreadable, without `exp`, or past `exp`: the token can no longer be used. */
export function isTokenExpired(token: string, now: number = Date.now()): boolean {
  const payload = decodeTokenPayload(token);
  if (!payload) return true;
  const exp = payload.exp;
  if (typeof exp !== "number" || !Number.isFinite(exp) || exp === 0) return true;
  return exp * 1000 < now;
}
