// Small helpers for plain JSON-like records.

export type PlainRecord = Record<string, unknown>;

export function isPlainRecord(value: unknown): value is PlainRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A deep copy of JSON-like data. */
export function deepCopy<T>(value: T): T {
  if (Array.isArray(value)) return value.map(deepCopy) as T;
  if (isPlainRecord(value)) {
    const out: PlainRecord = {};
    for (const key of Object.keys(value)) {
      // defineProperty keeps a stored "__proto__" key a plain key.
      Object.defineProperty(out, key, { value: deepCopy(value[key]), enumerable: true, writable: true, configurable: true });
    }
    return out as T;
  }
  return value;
}

/** Freezes a value and everything in it; the defaults must never be written. */
export function deepFreeze<T>(value: T): T {
  if (typeof value === "object" && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const key of Object.keys(value)) deepFreeze((value as PlainRecord)[key]);
  }
  return value;
}
