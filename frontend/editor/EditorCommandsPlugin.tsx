// The element bar's, the buttons' and the keys' handlers, and the window keys.
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { mergeRegister } from "@lexical/utils";
import {
  $createNodeSelection,
  $getNearestNodeFromDOMNode,
  $setSelection,
  COMMAND_PRIORITY_CRITICAL,
  COMMAND_PRIORITY_LOW,
  FORMAT_TEXT_COMMAND,
  KEY_BACKSPACE_COMMAND,
  KEY_DOWN_COMMAND,
  KEY_ENTER_COMMAND,
  KEY_ESCAPE_COMMAND,
  KEY_TAB_COMMAND,
  REDO_COMMAND,
  UNDO_COMMAND,
  type LexicalEditor,
  type LexicalNode,
} from "lexical";
import { useEffect } from "react";
import { $isScreenplayElementNode, registerDualDialogueToggle, type ScreenplayElementNode } from "../document";
import { useSettings, type OpenScriptSettings, type RecordUpdate } from "../screens/settings-context";
import { APPLY_TEXT_STYLE, INSERT_PAGE_BREAK, SAVE_SCREENPLAY, SET_ELEMENT } from "./commands";
import {
  $applyTextStyle,
  $backspaceAtDocumentStart,
  $enterOnNodeSelection,
  $formatText,
  $highlightToggle,
  $insertPageBreak,
  $setElement,
} from "./element-commands";
import { saveScreenplay } from "./save";

/**
 * WebKitGTK reports Shift+Tab (the ISO_Left_Tab key) with the key value
 * "Unidentified", which the editor does not take for Tab.
 */
export function isUnnamedTab(event: KeyboardEvent): boolean {
  return event.key === "Unidentified" && event.code === "Tab";
}

/** Tab and Shift+Tab cycle the element type; with Ctrl, Alt or Cmd the key is not ours. */
export function registerElementKeys(editor: LexicalEditor): () => void {
  return mergeRegister(
    editor.registerCommand(SET_ELEMENT, $setElement, COMMAND_PRIORITY_LOW),
    editor.registerCommand(
      KEY_DOWN_COMMAND,
      (event) => isUnnamedTab(event) && editor.dispatchCommand(KEY_TAB_COMMAND, event),
      COMMAND_PRIORITY_LOW,
    ),
    editor.registerCommand(
      KEY_TAB_COMMAND,
      (event) => {
        if (!editor.isEditable() || event.ctrlKey || event.altKey || event.metaKey) return false;
        event.preventDefault();
        return editor.dispatchCommand(SET_ELEMENT, { direction: event.shiftKey ? -1 : 1 });
      },
      COMMAND_PRIORITY_LOW,
    ),
  );
}

/** The editing handlers that do not depend on the script's settings. A locked draft takes no keys. */
export function registerEditingHandlers(editor: LexicalEditor): () => void {
  const editable = <T,>(handler: (payload: T) => boolean) => (payload: T) => editor.isEditable() && handler(payload);
  return mergeRegister(
    registerDualDialogueToggle(editor),
    editor.registerCommand(INSERT_PAGE_BREAK, $insertPageBreak, COMMAND_PRIORITY_LOW),
    editor.registerCommand(
      APPLY_TEXT_STYLE,
      (properties) => {
        $applyTextStyle(properties);
        return false;
      },
      COMMAND_PRIORITY_LOW,
    ),
    editor.registerCommand(KEY_ENTER_COMMAND, editable($enterOnNodeSelection), COMMAND_PRIORITY_LOW),
    // A read-only draft has no history of the writer's to step through: what
    // the page flow or a widget changed there is not theirs to undo.
    editor.registerCommand(UNDO_COMMAND, () => !editor.isEditable(), COMMAND_PRIORITY_CRITICAL),
    editor.registerCommand(REDO_COMMAND, () => !editor.isEditable(), COMMAND_PRIORITY_CRITICAL),
    editor.registerCommand(FORMAT_TEXT_COMMAND, editable($formatText), COMMAND_PRIORITY_LOW),
    editor.registerCommand(KEY_BACKSPACE_COMMAND, editable($backspaceAtDocumentStart), COMMAND_PRIORITY_LOW),
    // The rich-text default blurs the editor on Escape. Writers press it out
    // of habit; the caret stays, so the next key lands where it was.
    editor.registerCommand(
      KEY_ESCAPE_COMMAND,
      (event) => {
        event.preventDefault();
        return true;
      },
      COMMAND_PRIORITY_LOW,
    ),
  );
}

/** SAVE_SCREENPLAY: starts the save and reports it handled at once. */
export function registerSave(editor: LexicalEditor, updateSettings: RecordUpdate<OpenScriptSettings>): () => void {
  return editor.registerCommand(
    SAVE_SCREENPLAY,
    (settings) => {
      void saveScreenplay(editor, settings, updateSettings);
      return true;
    },
    COMMAND_PRIORITY_LOW,
  );
}

/** Ctrl/Cmd+S saves, Ctrl/Cmd+H toggles the highlight, Ctrl/Cmd+ArrowDown does nothing. */
export function handleWindowKey(editor: LexicalEditor, settings: OpenScriptSettings, event: KeyboardEvent): void {
  if (!event.ctrlKey && !event.metaKey) return;
  if (event.key === "s") {
    event.preventDefault();
    editor.dispatchCommand(SAVE_SCREENPLAY, settings);
  } else if (event.key === "h") {
    const style = editor.getEditorState().read(() => $highlightToggle(settings.highlightColor));
    if (style === null) return;
    event.preventDefault();
    editor.dispatchCommand(APPLY_TEXT_STYLE, style);
  } else if (event.key === "ArrowDown") {
    event.preventDefault();
  }
}

function $screenplayElementOf(node: LexicalNode | null): ScreenplayElementNode | null {
  for (let current = node; current !== null; current = current.getParent()) {
    if ($isScreenplayElementNode(current)) return current;
  }
  return null;
}

/** In a locked draft a click inside an element selects the whole element, for the side widgets. */
export function selectClickedElement(editor: LexicalEditor, target: EventTarget | null): void {
  if (!(target instanceof Node)) return;
  editor.update(() => {
    const element = $screenplayElementOf($getNearestNodeFromDOMNode(target));
    if (element === null) return;
    const selection = $createNodeSelection();
    selection.add(element.getKey());
    $setSelection(selection);
  });
}

export function EditorCommandsPlugin(): null {
  const [editor] = useLexicalComposerContext();
  const { s, updateS } = useSettings();

  useEffect(() => registerEditingHandlers(editor), [editor]);
  useEffect(() => registerSave(editor, updateS), [editor, updateS]);
  // Registered again whenever the page or element settings are replaced.
  useEffect(() => registerElementKeys(editor), [editor, s.pages, s.elements]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => handleWindowKey(editor, s, event);
    window.addEventListener("keydown", onKeyDown);
    const onClick = (event: MouseEvent) => selectClickedElement(editor, event.target);
    if (s.locked === true) window.addEventListener("click", onClick);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("click", onClick);
    };
  }, [editor, s]);

  return null;
}
