// Where an import goes, and which picked files an import takes.
import { $getRoot, $getSelection, $isRangeSelection, type LexicalEditor, type NodeKey } from "lexical";
import { $isDualDialogueNode, $isPageNode, $isScreenplayElementNode } from "../../document";

import type { ImportKind } from "../../formats/import-reading";

export type { ImportKind };

export interface ImportChoice {
  accept: string;
  /** The picked file's name must hold one of these, as written. */
  names: readonly string[];
  refusal: string;
}

export const IMPORT_CHOICES: Readonly<Record<ImportKind, ImportChoice>> = Object.freeze({
  fountain: { accept: ".fountain,.txt", names: [".fountain", ".txt"], refusal: "File must end in .fountain or .txt" },
  tsln: { accept: ".tsln", names: [".tsln"], refusal: "File must end in .tsln" },
  fdx: { accept: ".fdx", names: [".fdx"], refusal: "File must end in .fdx" },
});

export function passesNameTest(kind: ImportKind, fileName: string): boolean {
  return IMPORT_CHOICES[kind].names.some((part) => fileName.includes(part));
}

/**
 * The node after which an import goes: the focused element of a text range,
 * else the last element or dual dialogue of the last page; null when neither.
 */
export function findInsertionKey(editor: LexicalEditor): NodeKey | null {
  return editor.getEditorState().read(() => {
    const selection = $getSelection();
    if ($isRangeSelection(selection)) {
      const focus = selection.focus.getNode();
      return $isScreenplayElementNode(focus) ? focus.getKey() : (focus.getParent()?.getKey() ?? null);
    }
    const page = $getRoot().getLastChild();
    if (!$isPageNode(page)) return null;
    const last = page.getLastChild();
    return $isScreenplayElementNode(last) || $isDualDialogueNode(last) ? last.getKey() : null;
  });
}
