// Brings a loaded record into the shape of its default, level by level.
import { deepCopy, isPlainRecord } from "./deep";

/**
 * Drops the keys the template lacks and adds the template's missing keys (as
 * copies, after the existing ones). Nested records are conformed in turn;
 * every other stored value is kept whatever its type.
 */
export function conformToTemplate(record: object | null | undefined, template: object): void {
  if (record === null || record === undefined) return;
  const target = record as Record<string, unknown>;
  const shape = template as Record<string, unknown>;
  for (const key of Object.keys(target)) {
    if (!Object.prototype.hasOwnProperty.call(shape, key)) delete target[key];
  }
  for (const key of Object.keys(shape)) {
    const wanted = shape[key];
    if (!Object.prototype.hasOwnProperty.call(target, key)) {
      target[key] = deepCopy(wanted);
    } else if (isPlainRecord(wanted)) {
      // A non-record where a record belongs is never written by the
      // application; the default stands in so readers can rely on the shape.
      if (isPlainRecord(target[key])) conformToTemplate(target[key] as object, wanted);
      else target[key] = deepCopy(wanted);
    }
  }
}

/**
 * Whether a record from outside has the shape of its default wherever it
 * has the default's keys: a record where the default has a record, and a
 * text, a truth value or a finite number where the default has one. Keys
 * either side lacks are left to `conformToTemplate`.
 */
export function conformsToTemplate(record: unknown, template: object): boolean {
  if (!isPlainRecord(record)) return false;
  const shape = template as Record<string, unknown>;
  for (const key of Object.keys(shape)) {
    if (!Object.prototype.hasOwnProperty.call(record, key)) continue;
    const wanted = shape[key];
    const value = record[key];
    if (isPlainRecord(wanted)) {
      if (!conformsToTemplate(value, wanted)) return false;
    } else if (typeof wanted === "number") {
      if (typeof value !== "number" || !Number.isFinite(value)) return false;
    } else if (typeof wanted === "string" || typeof wanted === "boolean") {
      if (typeof value !== typeof wanted) return false;
    }
  }
  return true;
}
