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
