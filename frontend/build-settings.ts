// Values fixed when the frontend is built. Each one can be replaced at build
// time by a TSL_* environment variable; tests point them at loopback. They are
// read on use, so a test may stub the environment before a call. The build
// reads this module too (vite.config.ts), where only the *Of helpers work.

const SHIPPED = {
  scrambleCharacter: "K",
  recordKey: "Tsl-Rec0rd-K3y!!",
  serviceBaseUrl: "https://api.tessolane.app",
  supportEmail: "support@tessolane.app",
} as const;

function pick(value: unknown, shipped: string): string {
  return typeof value === "string" && value !== "" ? value : shipped;
}

/** The scramble character that a TSL_SCRAMBLE_CHAR value stands for. */
export function scrambleCharacterOf(setting: unknown): string {
  const value = pick(setting, SHIPPED.scrambleCharacter);
  // Anything else would turn surrogate halves into other code units and make
  // every store unreadable after the fact.
  if (value.length !== 1 || value.charCodeAt(0) >= 0x80) {
    throw new Error("TSL_SCRAMBLE_CHAR must be one character below U+0080");
  }
  return value;
}

/** One character below U+0080 combined with every UTF-16 unit of stored text. */
export function scrambleCharacter(): string {
  return scrambleCharacterOf(import.meta.env.TSL_SCRAMBLE_CHAR);
}

/** The 16-character text whose UTF-8 bytes are the AES-128 key of the user record. */
export function recordKey(): string {
  const value = pick(import.meta.env.TSL_RECORD_KEY, SHIPPED.recordKey);
  if (new TextEncoder().encode(value).length !== 16 || value.length !== 16) {
    throw new Error("TSL_RECORD_KEY must be 16 characters of 16 UTF-8 bytes");
  }
  return value;
}

/** The service base address that a TSL_SERVICE_URL value stands for, without a trailing slash. */
export function serviceBaseUrlOf(value: unknown): string {
  return pick(value, SHIPPED.serviceBaseUrl).replace(/\/+$/, "");
}

/** Base address of the web service, without a trailing slash. */
export function serviceBaseUrl(): string {
  return serviceBaseUrlOf(import.meta.env.TSL_SERVICE_URL);
}

export function supportEmail(): string {
  return pick(import.meta.env.TSL_SUPPORT_EMAIL, SHIPPED.supportEmail);
}
