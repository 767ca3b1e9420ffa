// Opening a long script in parts: the editor starts with the first pages, so
// that they show and take keys at once, and the rest of the stored pages
// follow a few at a time, each part in a task of its own so that keys and
// frames get through in between. Until the last part is in, the document is
// not the script: nothing may save, upload or export it, and the updates that
// bring the parts in are the opening, not the writer's edits.
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import {
  $getRoot,
  $parseSerializedNode,
  HISTORY_MERGE_TAG,
  SKIP_DOM_SELECTION_TAG,
  SKIP_SCROLL_INTO_VIEW_TAG,
  type LexicalEditor,
  type LexicalNode,
  type SerializedLexicalNode,
} from "lexical";
import { useEffect, useState } from "react";
import { cleanOutsideContent } from "../document/outside-content";
import type { EditorStateJSON, SerializedPage } from "../document/editor-state-json";
import { clearUndoHistory, type UndoStacks } from "./undo-history";

/** The tag of the updates that bring in the rest of an opened script. */
export const OPENING_TAG = "opening";

/**
 * Elements and blocks in the part the editor opens with: about two pages,
 * more than a window shows. Each page more delays the first view by some 30 ms.
 */
export const FIRST_PART_NODES = 40;

/** Elements and blocks brought in per task: about two pages. */
export const PART_NODES = 40;

export interface OpeningParts {
  /** The document the editor opens with. */
  first: EditorStateJSON;
  /** The pages that follow it, in order, none larger than a part. */
  rest: SerializedPage[];
}

const sizeOf = (node: { children?: unknown[] }) => node.children?.length ?? 1;

// A stored page may hold far more than a page's worth (an import that was
// never laid out): it is cut after its first `head` children and then into
// pages of `size`, and the page flow lays them out. The pieces after the
// first are numbered 0, as new pages.
function cutPage(page: SerializedPage, size: number, head = size): SerializedPage[] {
  if (page.type !== "page" || page.children.length <= head) return [page];
  const pieces: SerializedPage[] = [{ ...page, children: page.children.slice(0, head) }];
  for (let at = head; at < page.children.length; at += size) {
    const children = page.children.slice(at, at + size);
    pieces.push({ ...page, children, number: 0, lines: 0, splitTop: false, splitBottom: false, contdCharacter: "" });
  }
  return pieces;
}

/**
 * Splits a stored document into the first pages and the rest. Whole pages go
 * into the first part while they fit in `firstNodes` elements; a first page
 * larger than that is cut. A short document stays whole, with no rest.
 */
export function splitOpening(document: EditorStateJSON, firstNodes = FIRST_PART_NODES, partNodes = PART_NODES): OpeningParts {
  const pages = document.root.children as SerializedPage[];
  const total = pages.reduce((sum, page) => sum + sizeOf(page), 0);
  if (total <= firstNodes) return { first: document, rest: [] };
  let count = 0;
  let at = 0;
  while (at < pages.length && count + sizeOf(pages[at]) <= firstNodes) count += sizeOf(pages[at++]);
  let first = pages.slice(0, at);
  let rest = pages.slice(at).flatMap((page) => cutPage(page, partNodes));
  if (at === 0) {
    const [head, ...tail] = cutPage(pages[0], partNodes, firstNodes);
    first = [head];
    rest = [...tail, ...pages.slice(1).flatMap((page) => cutPage(page, partNodes))];
  }
  return { first: { ...document, root: { ...document.root, children: first } }, rest };
}

/**
 * Fails with the first node type in the pages that the editor does not know,
 * so that a script the editor could not bring in whole is refused when it is
 * read, as one whose first part cannot be parsed.
 */
export function checkNodeTypes(pages: readonly SerializedPage[], known: (type: string) => boolean): void {
  const walk = (nodes: readonly unknown[]) => {
    for (const node of nodes as { type?: unknown; children?: unknown }[]) {
      if (typeof node?.type !== "string" || !known(node.type)) throw new Error(`unknown node type in the script: ${String(node?.type)}`);
      if (Array.isArray(node.children)) walk(node.children);
    }
  };
  walk(pages);
}

interface Opening {
  complete: boolean;
  done: Promise<void>;
  finish: () => void;
}

const openings = new WeakMap<LexicalEditor, Opening>();

/** Marks the editor's document incomplete until `appendInParts` has brought in the rest. */
export function beginOpening(editor: LexicalEditor): void {
  if (openings.has(editor)) return;
  let resolve = () => {};
  const opening: Opening = {
    complete: false,
    done: new Promise<void>((settle) => (resolve = settle)),
    finish: () => {
      opening.complete = true;
      resolve();
    },
  };
  openings.set(editor, opening);
}

/** Resolves once the editor holds the whole script (at once for a script opened whole). */
export function whenDocumentComplete(editor: LexicalEditor): Promise<void> {
  return openings.get(editor)?.done ?? Promise.resolve();
}

export function isDocumentComplete(editor: LexicalEditor): boolean {
  return openings.get(editor)?.complete ?? true;
}

/** Waits for a task of its own; gives the function that cancels the wait. */
export type Pause = (run: () => void) => () => void;

const nextTask: Pause = (run) => {
  const timer = setTimeout(run, 0);
  return () => clearTimeout(timer);
};

// The first part goes on screen and stays there a frame before the rest
// begins: the frame that draws it, the one after, then a task. A part that
// came in while the first frames were drawn made the second one cost as
// much as the first.
const FRAMES_BEFORE_THE_REST = 3;
const afterPaint: Pause = (run) => {
  if (typeof requestAnimationFrame !== "function") return nextTask(run);
  let cancel = () => {};
  let frame = 0;
  const waitFrames = (left: number) => {
    frame = requestAnimationFrame(() => (left > 1 ? waitFrames(left - 1) : (cancel = nextTask(run))));
  };
  waitFrames(FRAMES_BEFORE_THE_REST);
  return () => {
    cancelAnimationFrame(frame);
    cancel();
  };
};

// An undo entry made before a part came in holds the script without that
// part: undoing to it would drop pages. Edits typed during the opening keep
// the undo steps made since the last part only.
function forgetPartialHistory(editor: LexicalEditor, history: UndoStacks | null): void {
  if (history && (history.undoStack.length > 0 || history.redoStack.length > 0)) clearUndoHistory(editor, history);
}

// Each part joins the current undo step and leaves the writer's caret and
// scroll alone.
const PART_TAGS = [HISTORY_MERGE_TAG, OPENING_TAG, SKIP_DOM_SELECTION_TAG, SKIP_SCROLL_INTO_VIEW_TAG];

/**
 * Appends `rest`, stored pages as read (they are cleaned here), to the
 * editor's document, `PART_NODES` elements per task, the first once `first`
 * has let the first part be painted; then the document is complete. Gives
 * the function that stops appending.
 */
export function appendInParts(
  editor: LexicalEditor,
  rest: readonly SerializedPage[],
  history: UndoStacks | null,
  { first = afterPaint, next = nextTask }: { first?: Pause; next?: Pause } = {},
): () => void {
  beginOpening(editor);
  let at = 0;
  let cancel = () => {};
  const step = () => {
    const part: SerializedPage[] = [];
    for (let nodes = 0; at < rest.length && nodes < PART_NODES; at++) {
      part.push(rest[at]);
      nodes += sizeOf(rest[at]);
    }
    let failure: unknown = null;
    editor.update(
      () => {
        let pages: LexicalNode[];
        try {
          pages = part.map((page) => $parseSerializedNode(cleanOutsideContent(page) as unknown as SerializedLexicalNode));
        } catch (error) {
          failure = error;
          return;
        }
        $getRoot().append(...pages);
      },
      { tag: PART_TAGS, discrete: true },
    );
    if (failure !== null) {
      // The script stays incomplete, so nothing saves over the stored one.
      console.error("The rest of the script could not be opened:", failure);
      return;
    }
    forgetPartialHistory(editor, history);
    if (at < rest.length) cancel = next(step);
    else openings.get(editor)?.finish();
  };
  if (rest.length === 0) openings.get(editor)?.finish();
  else cancel = first(step);
  return () => cancel();
}

/** Brings in the rest of a script opened in parts; nothing for a script opened whole. */
export function OpeningPlugin({ rest, history }: { rest: readonly SerializedPage[]; history: UndoStacks }): null {
  const [editor] = useLexicalComposerContext();
  // At the first render, ahead of every effect that may ask whether the document is complete.
  useState(() => rest.length > 0 && beginOpening(editor));
  useEffect(() => (rest.length > 0 ? appendInParts(editor, rest, history) : undefined), [editor, rest, history]);
  return null;
}
