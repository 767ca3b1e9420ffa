// The notes of the active element: add, edit, delete, or swap with the element's text.
import IconCheck from "@tabler/icons-react/icons/IconCheck";
import IconExchange from "@tabler/icons-react/icons/IconExchange";
import IconPencil from "@tabler/icons-react/icons/IconPencil";
import IconPlus from "@tabler/icons-react/icons/IconPlus";
import IconTrash from "@tabler/icons-react/icons/IconTrash";
import IconX from "@tabler/icons-react/icons/IconX";
import { $getNodeByKey, type LexicalCommand, type LexicalEditor, type NodeKey } from "lexical";
import { useEffect, useRef, useState, type JSX } from "react";
import { $isScreenplayElementNode, type NoteRecord } from "../../document";
import { ADD_NOTE, REMOVE_NOTE, UPDATE_NOTE, type NotePayload } from "../../editor/commands";
import { ICON, MiniButton } from "./MiniButton";
import { noteMode, setNoteMode, swapNote, type NoteMode } from "./notebook";
import type { NotebookWidgetProps } from "../workspace/widget-props";
import "./side-widgets.css";

function readNotes(editor: LexicalEditor, key: NodeKey): NoteRecord[] {
  return editor.getEditorState().read(() => {
    const element = $getNodeByKey(key);
    return $isScreenplayElementNode(element) ? element.getNotes() : [];
  });
}

export function NotebookWidget({ editor, node, locked }: NotebookWidgetProps): JSX.Element | null {
  // Blocks carry no notes.
  const key = $isScreenplayElementNode(node) ? node.getKey() : null;
  const [notes, setNotes] = useState<NoteRecord[]>([]);
  const addRef = useRef<HTMLTextAreaElement>(null);
  const editRef = useRef<HTMLTextAreaElement>(null);

  // Read afresh for each node handed over, and after every change, ours included.
  useEffect(() => {
    if (key === null) return;
    const refresh = () => setNotes(readNotes(editor, key));
    refresh();
    return editor.registerUpdateListener(refresh);
  }, [editor, key, node]);

  if (key === null) return null;

  const run = (command: LexicalCommand<NotePayload>, payload: Omit<NotePayload, "node">) =>
    editor.update(() => {
      editor.dispatchCommand(command, { ...payload, node: $getNodeByKey(key) });
    });
  const mode = (id: string | null, next: NoteMode) => setNoteMode(editor, key, id, next);

  const noteItem = (note: NoteRecord): JSX.Element => {
    const id = String(note.id);
    const current = noteMode(note);
    if (current === "edit") {
      return (
        <li key={id}>
          <textarea className="simple-scroll" defaultValue={note.text} ref={editRef} />
          <MiniButton
            label="Confirm"
            onClick={() => {
              run(UPDATE_NOTE, { id, text: editRef.current?.value ?? note.text });
              mode(null, "view");
            }}
          >
            <IconCheck {...ICON} />
          </MiniButton>
          <MiniButton label="Cancel" onClick={() => mode(null, "view")}>
            <IconX {...ICON} />
          </MiniButton>
          <MiniButton label="Delete" onClick={() => mode(id, "delete")}>
            <IconTrash {...ICON} />
          </MiniButton>
        </li>
      );
    }
    if (current === "delete") {
      return (
        <li key={id}>
          <p>{note.text}</p>
          <MiniButton label="Edit" onClick={() => mode(id, "edit")}>
            <IconPencil {...ICON} />
          </MiniButton>
          <MiniButton label="Confirm" onClick={() => run(REMOVE_NOTE, { id })}>
            <IconCheck {...ICON} />
          </MiniButton>
          <MiniButton label="Cancel" onClick={() => mode(null, "view")}>
            <IconX {...ICON} />
          </MiniButton>
        </li>
      );
    }
    // A locked draft is read-only: its notes are shown, not changed.
    if (locked) {
      return (
        <li key={id}>
          <p>{note.text}</p>
        </li>
      );
    }
    return (
      <li key={id}>
        <p>{note.text}</p>
        <MiniButton label="Edit" onClick={() => mode(id, "edit")}>
          <IconPencil {...ICON} />
        </MiniButton>
        <MiniButton label="Delete" onClick={() => mode(id, "delete")}>
          <IconTrash {...ICON} />
        </MiniButton>
        <MiniButton label="Swap" onClick={() => swapNote(editor, key, id)}>
          <IconExchange {...ICON} />
        </MiniButton>
      </li>
    );
  };

  return (
    <ul id="notes">
      {notes.map(noteItem)}
      {!locked && (
      <li className="add-note">
        <textarea className="simple-scroll" placeholder="Add note..." ref={addRef} />
        <MiniButton
          label="Add"
          onClick={() => {
            run(ADD_NOTE, { text: addRef.current?.value ?? "" });
            if (addRef.current) addRef.current.value = "";
          }}
        >
          <IconPlus {...ICON} />
        </MiniButton>
      </li>
      )}
    </ul>
  );
}
