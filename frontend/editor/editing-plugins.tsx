// The plugins of the editable surface: paste, notes, scene navigation and
// character rename. Each registers its handlers while the editor is shown.
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { mergeRegister } from "@lexical/utils";
import { COMMAND_PRIORITY_LOW, PASTE_COMMAND, type LexicalEditor } from "lexical";
import { useEffect } from "react";
import { ADD_NOTE, REMOVE_NOTE, RENAME_CHARACTER, REORDER_SCENE, SCROLL_TO_NODE, UPDATE_NOTE } from "./commands";
import { $addNote, $removeNote, $updateNote } from "./notes";
import { $pasteClipboard, clipboardOf } from "./paste";
import { $renameCharacter } from "./rename";
import { $reorderScene, $scrollToNode } from "./scenes";

/** Every paste is ours: the browser's default never runs, and a locked draft takes none. */
export function registerPaste(editor: LexicalEditor): () => void {
  return editor.registerCommand(
    PASTE_COMMAND,
    (event) => {
      event.preventDefault();
      if (editor.isEditable()) $pasteClipboard(editor, clipboardOf(event));
      return true;
    },
    COMMAND_PRIORITY_LOW,
  );
}

export function registerNotes(editor: LexicalEditor): () => void {
  const handled = <T,>(fn: (payload: T) => void) => (payload: T) => {
    fn(payload);
    return true;
  };
  return mergeRegister(
    editor.registerCommand(ADD_NOTE, handled($addNote), COMMAND_PRIORITY_LOW),
    editor.registerCommand(REMOVE_NOTE, handled($removeNote), COMMAND_PRIORITY_LOW),
    editor.registerCommand(UPDATE_NOTE, handled($updateNote), COMMAND_PRIORITY_LOW),
  );
}

export function registerSceneNavigation(editor: LexicalEditor): () => void {
  return mergeRegister(
    editor.registerCommand(
      SCROLL_TO_NODE,
      (key) => {
        $scrollToNode(editor, key);
        return true;
      },
      COMMAND_PRIORITY_LOW,
    ),
    editor.registerCommand(
      REORDER_SCENE,
      (payload) => {
        $reorderScene(payload);
        return true;
      },
      COMMAND_PRIORITY_LOW,
    ),
  );
}

export function registerCharacterRename(editor: LexicalEditor): () => void {
  return editor.registerCommand(
    RENAME_CHARACTER,
    (payload) => {
      $renameCharacter(payload);
      return true;
    },
    COMMAND_PRIORITY_LOW,
  );
}

function usePluginRegistration(register: (editor: LexicalEditor) => () => void): null {
  const [editor] = useLexicalComposerContext();
  useEffect(() => register(editor), [editor, register]);
  return null;
}

export function PastePlugin(): null {
  return usePluginRegistration(registerPaste);
}

export function NotesPlugin(): null {
  return usePluginRegistration(registerNotes);
}

export function SceneNavigationPlugin(): null {
  return usePluginRegistration(registerSceneNavigation);
}

export function CharacterRenamePlugin(): null {
  return usePluginRegistration(registerCharacterRename);
}
