// Renaming a character's cues throughout the document.
import { $getRoot } from "lexical";
import {
  $isDualDialogueNode,
  $isPageNode,
  $isScreenplayElementNode,
  elementHtml,
  elementJSONWithChildren,
  unpackDualDialogue,
  type DualDialogueNode,
  type ScreenplayElementNode,
} from "../document";
import { stripParentheticals } from "../storage/util";
import type { RenameCharacterPayload } from "./commands";
import { replaceInElement } from "./selection";

/** Renames the cue when it names the character; true when it did. */
function renameCue(element: ScreenplayElementNode, oldUpper: string, newName: string): boolean {
  if (element.getElement() !== "character") return false;
  const cue = stripParentheticals(element.getTextContent());
  if (cue.toUpperCase() !== oldUpper) return false;
  replaceInElement(element, cue, newName);
  return true;
}

/** Renames the cues packed in a dual dialogue, rebuilding what the block keeps and shows. */
function renameInDualDialogue(block: DualDialogueNode, oldUpper: string, newName: string): void {
  const elements = unpackDualDialogue(block);
  let renamed = false;
  for (const element of elements) renamed = renameCue(element, oldUpper, newName) || renamed;
  if (!renamed) return;
  const display = elements.map((element) => ({ element: element.getElement(), html: elementHtml(element) }));
  block.setEntries(display, elements.map(elementJSONWithChildren), block.getLines());
}

/**
 * RENAME_CHARACTER: every cue of the old name gets the new one, keeping its
 * extension (JANE (V.O.) becomes JANET (V.O.)), the cues packed in dual
 * dialogues included, and every continued page headed by the old name gets
 * the new name alone. One update, so one undo step.
 */
export function $renameCharacter({ old_name: oldName, name }: RenameCharacterPayload): void {
  const newName = name.trim();
  if (oldName === newName) return;
  const oldUpper = oldName.toUpperCase();
  for (const page of $getRoot().getChildren()) {
    if (!$isPageNode(page)) continue;
    for (const child of page.getChildren()) {
      if ($isScreenplayElementNode(child)) renameCue(child, oldUpper, newName);
      else if ($isDualDialogueNode(child)) renameInDualDialogue(child, oldUpper, newName);
    }
    if (page.isSplitTop() && stripParentheticals(page.getContCharacter()).toUpperCase() === oldUpper) {
      page.splitTop(true, newName);
    }
  }
}
