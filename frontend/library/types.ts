// Records of the library as the screens see them.

/** One item of the script list, taken from a stored settings record. */
export interface ScriptSummary {
  id: string;
  baseId: string;
  revision: number;
  locked: boolean;
  title: string;
  pageCount: number;
  folderId: string;
  /** What sets the draft apart from its siblings; "" for none. */
  draftNote?: string;
}

/** The value of `folder.<id>`. */
export interface FolderRecord {
  name: string;
  lastModified: string;
}

export interface FolderListItem {
  id: string;
  name: string;
}

/** "screenplay.<id>" or "folder.<id>": an item deleted on this device. */
export type Tombstone = string;

/** One character of a script's registry. */
export interface CharacterEntry {
  name: string;
  keys: string[];
  bio: string;
  id: string;
}

export const DELETED_KEY = "deleted";
