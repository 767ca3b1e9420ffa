// What the library screen shows, worked out from the script list.
import type { KeptBoth } from "../../cloud/sync";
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

/**
 * How many drafts each screenplay has and how many screenplays each folder
 * holds, in one pass over the list: counting per card would read the whole
 * list once for every card.
 */
export function libraryCounts(list: readonly ScriptSummary[]): { drafts: Map<string, number>; screenplays: Map<string, number> } {
  const drafts = new Map<string, number>();
  const families = new Map<string, Set<string>>();
  for (const item of list) {
    drafts.set(item.baseId, (drafts.get(item.baseId) ?? 0) + 1);
    let inFolder = families.get(item.folderId);
    if (!inFolder) families.set(item.folderId, (inFolder = new Set()));
    inFolder.add(item.baseId);
  }
  const screenplays = new Map([...families].map(([folderId, baseIds]) => [folderId, baseIds.size]));
  return { drafts, screenplays };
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

/** "Draft 3", with the draft's note when it has one: "Draft 3 (this device, 18 Dec 16:40)". */
export function draftLabel({ revision, draftNote }: Pick<ScriptSummary, "revision" | "draftNote">): string {
  return draftNote ? `Draft ${revision} (${draftNote})` : `Draft ${revision}`;
}

/** What the writer is told once both texts of a screenplay were kept. */
export function keptBothText(kept: KeptBoth): string {
  return (
    `"${kept.title}" was changed on this computer and on another device since they were last in step. ` +
    `Both versions are kept: Draft ${kept.revision} holds the one saved in the cloud, and ` +
    `${draftLabel({ revision: kept.keptRevision, draftNote: kept.keptNote })} holds the one from this computer.`
  );
}

/**
 * Props equal but for the actions: a card's actions act on its own ids, so
 * a card whose shown values are unchanged need not be drawn again when the
 * list around it changes.
 */
export function sameShownProps<P extends object>(before: P, after: P): boolean {
  return (Object.keys(after) as (keyof P)[]).every((key) => typeof after[key] === "function" || Object.is(before[key], after[key]));
}
