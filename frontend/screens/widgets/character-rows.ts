// The rows of the characters widget.
import type { CharacterEntry } from "../../library/types";

export type CharacterRow = Pick<CharacterEntry, "name" | "bio" | "id"> & { keys?: string[] };

export const NEW_CHARACTER_ID = "new";

export const NAME_LIMIT = 27;

/** The row's text: the name in upper case, cut with "..." when it would not fit. */
export function characterRowText(row: CharacterRow): string {
  if (row.id === NEW_CHARACTER_ID) return "ADD NEW";
  const upper = row.name.toUpperCase();
  return upper.length > NAME_LIMIT ? `${upper.slice(0, NAME_LIMIT - 3)}...` : upper;
}

/** Sorted by name as the writer's language sorts; the add row first unless the draft is locked. */
export function characterRows(list: readonly CharacterRow[], locked: boolean): CharacterRow[] {
  const sorted = [...list].sort((a, b) => a.name.localeCompare(b.name));
  return locked ? sorted : [{ name: "", bio: "", keys: [], id: NEW_CHARACTER_ID }, ...sorted];
}
