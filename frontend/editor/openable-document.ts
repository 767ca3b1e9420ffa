// Whether a stored document opens in the editor, and what it opens as. Apart
// from the opening itself, so the cloud client can check a copy from the
// service without loading the library through the editor.
import { createEditor, type EditorState, type SerializedEditorState } from "lexical";
import { ScreenplayNodes, cleanOutsideContent } from "../document";
import type { EditorStateJSON, SerializedPage } from "../document/editor-state-json";
import { isPlainRecord } from "../records/deep";
import { checkNodeTypes, splitOpening } from "./open-in-parts";

/** The text that stands for "start from the initial document". */
export const INITIAL_DOCUMENT_TEXT = "{}";

/** A long script: the editor opens with `first`, and the pages of `rest` follow. */
export interface OpenedInParts {
  first: EditorState;
  rest: SerializedPage[];
}

/** Document JSON text, the editor state already parsed from it, or a long script in parts. */
export type InitialDocument = string | EditorState | OpenedInParts;

export const isOpenedInParts = (document: InitialDocument): document is OpenedInParts =>
  typeof document === "object" && "rest" in document;

// A document that parses as JSON but holds nodes the model cannot read would
// otherwise fail only when the editor is created, taking the editor view down.
// The state parsed for that check is the one the editor opens with. Of a long
// script only the first part is cleaned and parsed now; the rest is checked
// for node types the editor does not know, and cleaned and parsed as it
// comes in.
function parseDocument(document: EditorStateJSON): OpenedInParts | EditorState {
  const probe = createEditor({
    nodes: [...ScreenplayNodes],
    onError: (error) => {
      throw error;
    },
  });
  const { first, rest } = splitOpening(document);
  const state = probe.parseEditorState(cleanOutsideContent(first) as unknown as SerializedEditorState);
  if (rest.length === 0) return state;
  checkNodeTypes(rest, (type) => probe._nodes.has(type));
  return { first: state, rest };
}

function hasPages(document: unknown): boolean {
  const pages = (document as { root?: { children?: unknown } }).root?.children;
  return Array.isArray(pages) && pages.length > 0;
}

/** What a stored document opens as; raises for one the editor cannot open. */
export function openingOf(document: EditorStateJSON): InitialDocument {
  return hasPages(document) ? parseDocument(document) : INITIAL_DOCUMENT_TEXT;
}

/**
 * Raises unless the document would open as a stored script opens: a JSON
 * object whose pages, if it has any, the editor can read. A copy from the
 * web service passes this before it may replace a script file.
 */
export function checkOpenableDocument(document: unknown): void {
  if (!isPlainRecord(document)) throw new Error("the document is not a JSON object");
  openingOf(document as unknown as EditorStateJSON);
}
