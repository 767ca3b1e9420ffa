// Notes attached to screenplay elements, for the notebook.
import { $isScreenplayElementNode } from "../document";
import type { NotePayload } from "./commands";

export function $addNote({ node, text }: NotePayload): void {
  if ($isScreenplayElementNode(node)) node.addNote({ id: String(Date.now()), text: text ?? "" });
}

export function $removeNote({ node, id }: NotePayload): void {
  if ($isScreenplayElementNode(node) && id !== undefined) node.removeNote(id);
}

export function $updateNote({ node, id, text }: NotePayload): void {
  if ($isScreenplayElementNode(node) && id !== undefined) node.updateNote(id, text ?? "");
}
