// The JSON form of a screenplay document, and reading and writing it.
import type { EditorState, LexicalEditor } from "lexical";
import type { ScreenplayElementName } from "../records/element-name";
import type { ElementStyles, NoteRecord } from "./screenplay-element-node";

export type { ElementStyles, NoteRecord };

export interface SerializedText {
  detail: number;
  format: number;
  mode: "normal" | "token" | "segmented";
  style: string;
  text: string;
  type: "text";
  version: 1;
}

export interface SerializedLineBreak {
  type: "linebreak";
  version: 1;
}

interface SerializedElementBase {
  children: unknown[];
  direction: "ltr" | "rtl" | null;
  format: "" | "left" | "start" | "center" | "right" | "end" | "justify";
  indent: number;
  version: 1;
}

export interface SerializedScreenplayElement extends SerializedElementBase {
  children: (SerializedText | SerializedLineBreak)[];
  type: "screenplay_element";
  element: ScreenplayElementName;
  lines: number;
  notes: NoteRecord[];
  styles: ElementStyles;
}

export interface DisplayEntry {
  element: string;
  html: string;
}

export interface SerializedDualDialogue {
  type: "dual_dialogue";
  lines: number;
  screenplayElements: DisplayEntry[];
  screenplayElementsJSON: SerializedScreenplayElement[];
}

export interface SerializedPageBreak {
  type: "page_break";
  lines: number;
}

export interface SerializedPage extends SerializedElementBase {
  children: (SerializedScreenplayElement | SerializedDualDialogue | SerializedPageBreak)[];
  type: "page";
  number: number;
  lines: number;
  splitTop: boolean;
  splitBottom: boolean;
  contdCharacter: string;
}

export interface SerializedRoot extends SerializedElementBase {
  children: SerializedPage[];
  type: "root";
}

/** The whole document: what script files, native files and uploads carry. */
export interface EditorStateJSON {
  root: SerializedRoot;
}

/** The text format bit that only ever marked a find hit on screen. */
const SEARCH_MARK = 16;

/**
 * The document as JSON text without whitespace between tokens. A find-hit
 * mark that an older build left in a text run is not part of the script and
 * is not written.
 */
export function writeEditorStateJSON(state: EditorState): string {
  return JSON.stringify(state.toJSON(), function (this: Record<string, unknown>, key, value) {
    return key === "format" && this.type === "text" && typeof value === "number" ? value & ~SEARCH_MARK : value;
  });
}

/** Reads a document; throws when it holds a node the model does not know. */
export function readEditorStateJSON(editor: LexicalEditor, json: string | EditorStateJSON): EditorState {
  return editor.parseEditorState(json as Parameters<LexicalEditor["parseEditorState"]>[0]);
}
