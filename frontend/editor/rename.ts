// Renaming a character's cues throughout the document.
import { $getRoot } from "lexical";
import { $isPageNode, $isScreenplayElementNode } from "../document";
import { stripParentheticals } from "../storage/util";
import type { RenameCharacterPayload } from "./commands";
import { replaceInElement } from "./selection";

/**
 * RENAME_CHARACTER: every cue of the old name gets the new one, keeping its
 * extension (JANE (V.O.) becomes JANET (V.O.)), and every continued page
 * headed by the old name gets the new name alone. Cues packed inside a dual
 * dialogue stay as they are.
 */
export function $renameCharacter({ old_name: oldName, name }: RenameCharacterPayload): void {
  const newName = name.trim();
  if (oldName === newName) return;
  const oldUpper = oldName.toUpperCase();
  for (const page of $getRoot().getChildren()) {
    if (!$isPageNode(page)) continue;
    for (const child of page.getChildren()) {
      if (!$isScreenplayElementNode(child) || child.getElement() !== "character") continue;
      const cue = stripParentheticals(child.getTextContent());
      if (cue.toUpperCase() === oldUpper) replaceInElement(child, cue, newName);
    }
    if (page.isSplitTop() && stripParentheticals(page.getContCharacter()).toUpperCase() === oldUpper) {
      page.splitTop(true, newName);
    }
  }
}
