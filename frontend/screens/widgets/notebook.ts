// The notebook's changes to an element's notes that are not editor commands:
// display modes kept on the notes, and swapping a note with the element's text.
import { $createTextNode, $getNodeByKey, $addUpdateTag, HISTORY_MERGE_TAG, type LexicalEditor, type NodeKey } from "lexical";
import { $isScreenplayElementNode, type NoteRecord } from "../../document";

export type NoteMode = "view" | "edit" | "delete";

export function noteMode(note: NoteRecord): NoteMode {
  if (note.edit === true) return "edit";
  if (note.delete === true) return "delete";
  return "view";
}

/** Every note back to view mode, then the chosen note (if any) into the chosen mode. */
export function withNoteMode(notes: readonly NoteRecord[], id: string | null, mode: NoteMode): NoteRecord[] {
  return notes.map((note) => {
    const chosen = id !== null && String(note.id) === id;
    return { ...note, edit: chosen && mode === "edit", delete: chosen && mode === "delete" };
  });
}

/**
 * Stores the modes on the element's notes. A mode is no edit of the script,
 * so it joins the previous undo step instead of making one.
 */
export function setNoteMode(editor: LexicalEditor, elementKey: NodeKey, id: string | null, mode: NoteMode): void {
  editor.update(() => {
    const element = $getNodeByKey(elementKey);
    if (!$isScreenplayElementNode(element)) return;
    $addUpdateTag(HISTORY_MERGE_TAG);
    element.getWritable().__notes = withNoteMode(element.getNotes(), id, mode);
  });
}

/** The note takes the element's plain text and the element takes the note's text, unformatted. */
export function swapNote(editor: LexicalEditor, elementKey: NodeKey, id: string): void {
  editor.update(() => {
    const element = $getNodeByKey(elementKey);
    if (!$isScreenplayElementNode(element)) return;
    const note = element.getNotes().find((candidate) => String(candidate.id) === id);
    if (!note) return;
    const noteText = note.text;
    element.updateNote(id, element.getTextContent());
    element.clear();
    element.append($createTextNode(noteText));
  });
}
