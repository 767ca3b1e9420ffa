// What the library screen shows, worked out from the script list.
import type { ScriptSummary } from "../../library/types";

const byTitle = new Intl.Collator();

/**
 * The latest draft of each screenplay, sorted by title; with a folder id,
 * only the screenplays of that folder ("" = the top level).
 */
export function familiesOf(list: readonly ScriptSummary[], folderId?: string): ScriptSummary[] {
  const latest = new Map<string, ScriptSummary>();
  for (const item of [...list].sort((a, b) => b.revision - a.revision)) {
    if (folderId !== undefined && item.folderId !== folderId) continue;
    if (!latest.has(item.baseId)) latest.set(item.baseId, item);
  }
  return [...latest.values()].sort((a, b) => byTitle.compare(a.title, b.title));
}

/** The drafts of one screenplay, highest revision first. */
export function draftsOf(list: readonly ScriptSummary[], baseId: string): ScriptSummary[] {
  return list.filter((item) => item.baseId === baseId).sort((a, b) => b.revision - a.revision);
}

/** How many different screenplays lie in a folder. */
export function screenplaysInFolder(list: readonly ScriptSummary[], folderId: string): number {
  return new Set(list.filter((item) => item.folderId === folderId).map((item) => item.baseId)).size;
}

/** The folder name on the "Exit" card: 24 characters at most, then "...". */
export function exitCardName(name: string): string {
  return name.length > 24 ? `${name.slice(0, 24)}...` : name;
}

export { countOf, pagesToOneDecimal } from "../ui/counts";
