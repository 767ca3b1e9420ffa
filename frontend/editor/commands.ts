// The application's editor commands: every change a screen makes to the
// document is one of these, dispatched on the editor.
import { createCommand, type LexicalCommand, type LexicalNode, type NodeKey } from "lexical";
import type { ScriptSettings } from "../records/script-settings";
import type { ElementName } from "../records/element-name";
import type { NoSettings } from "../storage/session";

export interface SetElementPayload {
  element?: ElementName;
  node?: LexicalNode | null;
  /** 1 = Tab, below 0 = Shift+Tab. */
  direction?: number;
}

export interface NotePayload {
  node?: LexicalNode | null;
  id?: string | number;
  text?: string;
}

export interface ReorderScenePayload {
  /** The heading of the scene that moves. */
  key1: NodeKey;
  /** The heading of the target scene. */
  key2: NodeKey;
  isBefore: boolean;
}

export interface RenameCharacterPayload {
  old_name: string;
  name: string;
}

/** CSS property → value; the empty text clears a property's effect. */
export type TextStylePayload = Record<string, string>;

export const SET_ELEMENT: LexicalCommand<SetElementPayload> = createCommand("SET_ELEMENT");
export const INSERT_PAGE_BREAK: LexicalCommand<void> = createCommand("INSERT_PAGE_BREAK");
export const APPLY_TEXT_STYLE: LexicalCommand<TextStylePayload> = createCommand("APPLY_TEXT_STYLE");
export const SAVE_SCREENPLAY: LexicalCommand<ScriptSettings | NoSettings> = createCommand("SAVE_SCREENPLAY");
export const ADD_NOTE: LexicalCommand<NotePayload> = createCommand("ADD_NOTE");
export const REMOVE_NOTE: LexicalCommand<NotePayload> = createCommand("REMOVE_NOTE");
export const UPDATE_NOTE: LexicalCommand<NotePayload> = createCommand("UPDATE_NOTE");
export const SCROLL_TO_NODE: LexicalCommand<NodeKey> = createCommand("SCROLL_TO_NODE");
export const REORDER_SCENE: LexicalCommand<ReorderScenePayload> = createCommand("REORDER_SCENE");
export const RENAME_CHARACTER: LexicalCommand<RenameCharacterPayload> = createCommand("RENAME_CHARACTER");
