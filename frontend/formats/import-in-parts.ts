// Bringing an imported file into the open document a part at a time. The
// file is read into nodes apart from the open document (off the page's thread
// where a worker can run), where no page flow and no screen follow each node;
// then the nodes go in a few pages' worth per task, so that the window keeps
// drawing and taking keys while a long file comes in.
import {
  $getNodeByKey,
  $getRoot,
  $isElementNode,
  $parseSerializedNode,
  createEditor,
  HISTORY_MERGE_TAG,
  type LexicalEditor,
  type LexicalNode,
  type NodeKey,
  type SerializedElementNode,
  type SerializedLexicalNode,
} from "lexical";
import { ScreenplayNodes } from "../document";
import { $createPageNode } from "../document/page-node";
import type { TitlePage } from "../records/script-settings";
import { $createScreenplayElementNode, $isScreenplayElementNode, type ScreenplayElementNode } from "../document/screenplay-element-node";

/**
 * Reads the file's text into nodes after the insertion node, and gives the
 * file's title page where the format has one; runs inside an editor update.
 */
export type ImportReader = (text: string, insertionKey: NodeKey) => Partial<TitlePage> | null | void;

/** Nodes per part at the start; later parts are sized to the time the last one took. */
export const FIRST_PART_NODES = 40;
const MIN_PART_NODES = 20;
const MAX_PART_NODES = 5000;
/**
 * The time from one part to the next, in milliseconds: the part, the page
 * flow, the screen drawing it and whatever else the window had to do. Much
 * of it grows with the document, not with the part, so a part is sized to
 * the whole turn: the window still draws five times a second.
 */
const TURN_BUDGET_MS = 200;
/**
 * A part is at least this fraction of what is in: the page's own cost per
 * turn grows with the document (past some 1,000 pages it alone takes the
 * budget), and an import in parts that small would take minutes.
 */
const IN_PER_PART = 50;

export type ImportOutcome = "done" | "not-read" | "not-inserted" | "stopped";

/**
 * What a file gave: its nodes as JSON texts joined by commas (one text
 * crosses from a worker cheaply), where each starts, and which nodes of the
 * reading context (by position) the file's content took up or replaced.
 */
export interface ImportParts {
  json: string;
  /** Start of each node's text in `json`, then the end of the last plus 1. */
  starts: number[];
  replaced: number[];
  /** The file's own title page, for a script whose title page is still blank. */
  titlePage?: Partial<TitlePage>;
}

/** The nodes from `from` up to `to` (not included). */
export function partOf(parts: ImportParts, from: number, to: number): SerializedLexicalNode[] {
  if (from >= to) return [];
  return JSON.parse(`[${parts.json.slice(parts.starts[from], parts.starts[to] - 1)}]`) as SerializedLexicalNode[];
}

export const nodeCount = (parts: ImportParts): number => parts.starts.length - 1;

const isSpeech = (node: LexicalNode | null): node is ScreenplayElementNode =>
  $isScreenplayElementNode(node) && ["character", "dialogue", "parenthetical"].includes(node.getElement());

/** The node and its children as JSON, as the editor state stores them. */
function $deepJSON(node: LexicalNode): SerializedLexicalNode {
  const json = node.exportJSON();
  if ($isElementNode(node)) (json as SerializedElementNode).children = node.getChildren().map($deepJSON);
  return json;
}

/** The nodes a file is read after, and their copies as JSON. */
export interface ReadingContext {
  keys: NodeKey[];
  json: SerializedLexicalNode[];
}

/**
 * The insertion node and the speech it ends: a file that opens with a dual
 * dialogue cue pairs with the speech before the insertion point. Throws when
 * the insertion node is gone.
 */
export function readingContext(editor: LexicalEditor, insertionKey: NodeKey): ReadingContext {
  return editor.getEditorState().read(() => {
    const insertion = $getNodeByKey(insertionKey);
    if (insertion === null) throw new Error(`insertion node ${insertionKey} not found`);
    if (insertion.getParent() === null) throw new Error(`insertion node ${insertionKey} has no parent`);
    const nodes = [insertion];
    if (isSpeech(insertion) && insertion.getElement() !== "character") {
      for (let node = insertion.getPrevNode(); isSpeech(node); node = node.getPrevNode()) {
        nodes.unshift(node);
        if (node.getElement() === "character") break;
      }
    }
    return { keys: nodes.map((node) => node.getKey()), json: nodes.map($deepJSON) };
  });
}

/**
 * Reads the text into nodes in an editor of its own that holds copies of the
 * reading context, the insertion node last. Throws when the text cannot be
 * read as a screenplay.
 */
export function readApart(context: readonly SerializedLexicalNode[], text: string, read: ImportReader): ImportParts {
  const apart = createEditor({
    nodes: [...ScreenplayNodes],
    onError: (error) => {
      throw error;
    },
  });
  let copies: NodeKey[] = [];
  apart.update(
    () => {
      const page = $createPageNode(1);
      $getRoot().append(page);
      for (const json of context) page.append($parseSerializedNode(json));
      copies = page.getChildrenKeys();
    },
    { discrete: true },
  );
  let titlePage: Partial<TitlePage> | null | void = null;
  apart.update(() => (titlePage = read(text, copies[copies.length - 1])), { discrete: true });

  return apart.getEditorState().read(() => {
    const kept = new Set(copies.filter((key) => $getNodeByKey(key)?.isAttached()));
    const texts = $getRoot()
      .getChildren()
      .flatMap((page) => ($isElementNode(page) ? page.getChildren() : []))
      .filter((node) => !kept.has(node.getKey()))
      .map((node) => JSON.stringify($deepJSON(node)));
    const starts = [0];
    for (const text of texts) starts.push(starts[starts.length - 1] + text.length + 1);
    const replaced = copies.flatMap((key, at) => (kept.has(key) ? [] : [at]));
    const parts: ImportParts = { json: texts.join(","), starts, replaced };
    if (titlePage) parts.titlePage = titlePage;
    return parts;
  });
}

/** Waits for a task of its own; gives the function that cancels the wait. */
export type Pause = (run: () => void) => () => void;

const nextTask: Pause = (run) => {
  const timer = setTimeout(run, 0);
  return () => clearTimeout(timer);
};

export interface InsertOptions {
  pause?: Pause;
  /** Called once with how the insertion ended. */
  done: (outcome: ImportOutcome) => void;
  firstPartNodes?: number;
}

/**
 * Inserts the read nodes after the last node of the reading context, the
 * first part at once and the rest a part per task. Until the last part is
 * in, an empty action element holds the place where the next part goes: the
 * page flow splits and joins the imported speeches around it, so no imported
 * node can mark the place. The first part is one undo step; the later parts
 * join it. Gives the function that stops the insertion.
 */
export function insertInParts(editor: LexicalEditor, context: ReadingContext, parts: ImportParts, options: InsertOptions): () => void {
  const pause = options.pause ?? nextTask;
  const total = nodeCount(parts);
  let size = options.firstPartNodes ?? FIRST_PART_NODES;
  let at = 0;
  let placeKey: NodeKey | null = null;
  let cancel = () => {};
  let stopped = false;
  let lastStart = 0;

  const step = () => {
    if (stopped) return;
    const first = at === 0;
    if (!first) {
      // Sized to the last turn, growing or shrinking at most twofold, and
      // never so small that the turns' fixed cost makes up the whole import.
      const turn = Math.max(1, performance.now() - lastStart);
      const factor = Math.min(2, Math.max(0.5, TURN_BUDGET_MS / turn));
      const floor = Math.max(MIN_PART_NODES, Math.round(at / IN_PER_PART));
      size = Math.min(MAX_PART_NODES, Math.max(floor, Math.round(size * factor)));
    }
    lastStart = performance.now();
    const to = Math.min(total, at + size);
    const last = to >= total;
    let failure: unknown = null;
    editor.update(
      () => {
        try {
          const nodes = partOf(parts, at, to).map((json) => $parseSerializedNode(json));
          if (first) {
            const found = context.keys.map((key) => $getNodeByKey(key));
            if (found.some((node) => node === null || !node.isAttached())) throw new Error("the insertion point is gone");
            let previous = found[found.length - 1] as LexicalNode;
            for (const node of nodes) previous = previous.insertAfter(node);
            if (!last) {
              const place = $createScreenplayElementNode("action");
              previous.insertAfter(place);
              placeKey = place.getKey();
            }
            for (const index of parts.replaced) found[index]?.remove();
          } else {
            const place = placeKey === null ? null : $getNodeByKey(placeKey);
            if (place === null || !place.isAttached()) throw new Error("the place of the import is gone");
            for (const node of nodes) place.insertBefore(node);
            if (last && place.getTextContentSize() === 0) place.remove();
          }
        } catch (error) {
          failure = error;
          // Thrown on, so that the editor discards this part.
          throw error;
        }
      },
      { discrete: true, tag: first ? [] : [HISTORY_MERGE_TAG] },
    );
    if (failure !== null) {
      options.done(first ? "not-inserted" : "stopped");
      return;
    }
    at = to;
    if (last) {
      options.done("done");
      return;
    }
    cancel = pause(step);
  };

  step();
  return () => {
    stopped = true;
    cancel();
  };
}
