// Which undo step an update belongs to when the page flow has added to it.
//
// The editor's history merges consecutive typing into one step: it judges an
// update by every node the update changed and by the caret, and merges when
// the change is the same kind of keystroke as the last one, in the same text
// run, within its delay. The page flow's transforms change nodes in the same
// update as the key (a count, a page total, elements moved to the next page),
// so the history would see a key that ends a line as some other change, make
// it a step of its own, and start yet another with the key after it. Here the
// writer's own edit is judged as the history would judge it, from the nodes
// that changed before the page flow wrote anything, and an update that goes
// on with the burst of typing is tagged to join its step.
import {
  $addUpdateTag,
  $getNodeByKey,
  $getSelection,
  $hasUpdateTag,
  $isRangeSelection,
  $isTextNode,
  COMPOSITION_END_TAG,
  COMPOSITION_START_TAG,
  CUT_TAG,
  HISTORIC_TAG,
  HISTORY_MERGE_TAG,
  HISTORY_PUSH_TAG,
  PASTE_TAG,
  type EditorState,
  type LexicalEditor,
  type LexicalNode,
  type NodeKey,
} from "lexical";

/**
 * How long a pause ends a burst of typing: the history's merge delay, which
 * the editor's history is registered with too.
 */
export const TYPING_BURST_MS = 1000;

type Change = "other" | "insert" | "delete-before" | "delete-after";

// Marks, on the update itself, that its writer's edit has been collected and judged.
const COLLECTING_TAG = "tsl-writer-edit";
const JUDGED_TAG = "tsl-writer-edit-judged";

// Never a continuation of typing, as for the history.
const OWN_STEP_TAGS = [HISTORY_PUSH_TAG, HISTORIC_TAG, PASTE_TAG, CUT_TAG, COMPOSITION_START_TAG, COMPOSITION_END_TAG];

export interface WriterSteps {
  /** Called by every transform before it writes: the nodes of the first pass are the writer's edit. */
  seen(node: LexicalNode): void;
  /** Called at the end of each pass (the root's transform); judges the update once, after its first pass. */
  judge(): void;
  dispose(): void;
}

export function registerWriterSteps(editor: LexicalEditor, delay = TYPING_BURST_MS, now: () => number = Date.now): WriterSteps {
  const edited = new Set<NodeKey>();
  let judged: { change: Change; time: number } = { change: "other", time: 0 };
  let last: { change: Change; time: number } = { change: "other", time: now() };

  const dispose = editor.registerUpdateListener(({ tags }) => {
    last = tags.has(JUDGED_TAG) ? judged : { change: "other", time: now() };
  });

  return {
    seen(node) {
      if ($hasUpdateTag(JUDGED_TAG)) return;
      if (!$hasUpdateTag(COLLECTING_TAG)) {
        edited.clear();
        $addUpdateTag(COLLECTING_TAG);
      }
      // One node or more is all the judging asks: a long import need not list them all.
      if (edited.size < 2) edited.add(node.getKey());
    },
    judge() {
      if ($hasUpdateTag(JUDGED_TAG)) return;
      $addUpdateTag(JUDGED_TAG);
      const time = now();
      const own = editor.isComposing() || OWN_STEP_TAGS.some((tag) => $hasUpdateTag(tag));
      const change = own ? "other" : $writerChange(editor.getEditorState(), edited);
      edited.clear();
      judged = { change, time };
      if (change !== "other" && change === last.change && time < last.time + delay) $addUpdateTag(HISTORY_MERGE_TAG);
    },
    dispose,
  };
}

interface Caret {
  key: NodeKey;
  offset: number;
  inText: boolean;
}

function $caret(): Caret | null {
  const selection = $getSelection();
  if (!$isRangeSelection(selection) || !selection.isCollapsed()) return null;
  return { key: selection.anchor.key, offset: selection.anchor.offset, inText: selection.anchor.type === "text" };
}

function $run(key: NodeKey): { text: string; mode: string } | null {
  const node = $getNodeByKey(key);
  return $isTextNode(node) ? { text: node.getTextContent(), mode: node.getMode() } : null;
}

/** The kind of keystroke the edit was, judged from the nodes it changed (`edited`) and the caret. */
function $writerChange(before: EditorState, edited: ReadonlySet<NodeKey>): Change {
  const caret = $caret();
  const previous = before.read($caret);
  if (caret === null || previous === null || edited.size === 0) return "other";
  if (edited.size > 1) {
    // The first character typed into an element makes a new run (and changes the element).
    const run = $run(caret.key);
    const isNew = before.read(() => $getNodeByKey(caret.key) === null);
    return run !== null && isNew && run.text.length === 1 && caret.offset === 1 ? "insert" : "other";
  }
  const [key] = edited;
  const after = $run(key);
  const then = before.read(() => $run(key));
  if (after === null || then === null || after.mode !== then.mode || after.text === then.text) return "other";
  if (caret.key !== previous.key || !caret.inText) return "other";
  const grown = after.text.length - then.text.length;
  if (grown === 1 && previous.offset === caret.offset - 1) return "insert";
  if (grown === -1 && previous.offset === caret.offset + 1) return "delete-before";
  if (grown === -1 && previous.offset === caret.offset) return "delete-after";
  return "other";
}
