// What the workspace hands each widget it mounts.
import type { LexicalEditor, NodeKey } from "lexical";
import type { MutableRefObject } from "react";
import type { CharacterEntry } from "../../library/types";
import type { WorkspaceNode } from "./selection";

/** One scene heading of the document: its text in capitals and its node key. */
export interface SceneItem {
  text: string;
  key: NodeKey;
}

export interface FormattingWidgetProps {
  editor: LexicalEditor;
  node: WorkspaceNode | null;
  isBold: boolean;
  isItalic: boolean;
  isStrikethrough: boolean;
  isUnderline: boolean;
  isHighlight: boolean;
}

export interface NotebookWidgetProps {
  editor: LexicalEditor;
  node: WorkspaceNode | null;
  locked: boolean;
}

export interface CharactersWidgetProps {
  editor: LexicalEditor;
  characterList: CharacterEntry[];
  locked: boolean;
}

export interface ScenesWidgetProps {
  editor: LexicalEditor;
  sceneList: SceneItem[];
  activeNode: WorkspaceNode | null;
  locked: boolean;
}

export interface FindReplaceWidgetProps {
  editor: LexicalEditor;
  locked: boolean;
}

export interface ImportExportWidgetProps {
  editor: LexicalEditor;
}

export interface StatsWidgetProps {
  editor: LexicalEditor;
}

export interface AutocompletePopupProps {
  editor: LexicalEditor;
  activeNode: WorkspaceNode | null;
  nodeKey: NodeKey | null;
  nodeElement: string;
  updateCharacterList: (list: CharacterEntry[]) => void;
  /** Its current value is the workspace's current location list. */
  sceneListRef: MutableRefObject<string[]>;
}

/** The goals row hands its widget nothing. */
export type DailyGoalsWidgetProps = Record<string, never>;
