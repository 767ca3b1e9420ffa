// The editor's undo history. A step keeps only what the writer's change
// replaced: for each node the change wrote, made or removed, the node as it
// stood before (none for a node the change made), and the caret before. Its
// size follows the change, never the script. Undo puts those nodes back in one
// update that redraws only them; redo does the same with what undo replaced.
//
// Which updates join a step is judged inside each update by the page flow
// (layout/writer-steps.ts), which tags a key that goes on with a burst of
// typing as a merge; the history follows the tags.
import {
  $isElementNode,
  $setSelection,
  CAN_REDO_COMMAND,
  CAN_UNDO_COMMAND,
  CLEAR_EDITOR_COMMAND,
  CLEAR_HISTORY_COMMAND,
  COMMAND_PRIORITY_EDITOR,
  HISTORIC_TAG,
  HISTORY_MERGE_TAG,
  HISTORY_PUSH_TAG,
  REDO_COMMAND,
  UNDO_COMMAND,
  type BaseSelection,
  type EditorState,
  type LexicalEditor,
  type LexicalNode,
  type NodeKey,
} from "lexical";

/**
 * Undo steps kept: 500 bursts of typing, commands and pastes, some
 * thousands of keys, an afternoon's pages. A typed burst keeps a few nodes,
 * so a full history is a few megabytes whatever the script's length.
 */
export const UNDO_DEPTH = 500;

/** One undo (or redo) step: the nodes to put back, by key (null: the node goes), and the selection. */
export interface UndoStep {
  nodes: Map<NodeKey, LexicalNode | null>;
  selection: BaseSelection | null;
}

/** The two stacks of a history, whatever its steps hold. */
export interface UndoStacks {
  undoStack: unknown[];
  redoStack: unknown[];
}

export interface UndoHistory extends UndoStacks {
  undoStack: UndoStep[];
  redoStack: UndoStep[];
}

export function createUndoHistory(): UndoHistory {
  return { undoStack: [], redoStack: [] };
}

/** The update that put a whole new state in (`setEditorState`): no step can be undone across it. */
function replacedWhole(dirtyLeaves: ReadonlySet<NodeKey>, dirtyElements: ReadonlyMap<NodeKey, boolean>): boolean {
  return dirtyLeaves.size === 0 && dirtyElements.size === 1 && dirtyElements.get("root") === false;
}

/**
 * Adds to `into` what the update from `before` to `after` replaced, for keys
 * not already there (a step keeps the oldest). A removed element's children
 * leave the state without being marked, so they are looked for under it.
 */
function addChange(
  into: Map<NodeKey, LexicalNode | null>,
  before: EditorState,
  after: EditorState,
  dirtyLeaves: ReadonlySet<NodeKey>,
  dirtyElements: ReadonlyMap<NodeKey, boolean>,
): void {
  const was = before._nodeMap;
  const now = after._nodeMap;
  const note = (key: NodeKey) => {
    if (into.has(key)) return;
    const old = was.get(key);
    const current = now.get(key);
    if (old === current) return;
    into.set(key, old ?? null);
    if (current === undefined && old !== undefined && $isElementNode(old)) {
      for (let child = old.__first; child !== null; child = was.get(child)?.__next ?? null) {
        if (!now.has(child)) note(child);
      }
    }
  };
  for (const key of dirtyLeaves) note(key);
  for (const key of dirtyElements.keys()) note(key);
}

/** Merges a later change into an earlier one: the earlier one's nodes win. */
function mergeInto(step: UndoStep, later: Map<NodeKey, LexicalNode | null>): void {
  for (const [key, node] of later) if (!step.nodes.has(key)) step.nodes.set(key, node);
}

/**
 * Puts the step's nodes into the editor in one update and gives the step that
 * takes it back: the same keys as they are now, and the selection now.
 */
function $apply(editor: LexicalEditor, step: UndoStep): UndoStep {
  const committed = editor.getEditorState()._selection;
  const inverse: UndoStep = { nodes: new Map(), selection: committed === null ? null : committed.clone() };
  editor.update(
    () => {
      const map = editor._pendingEditorState!._nodeMap;
      for (const [key, node] of step.nodes) {
        inverse.nodes.set(key, map.get(key) ?? null);
        if (node === null) map.delete(key);
        else map.set(key, node);
      }
      // Marking writes a copy of each node put back and marks its parents,
      // so that only these are drawn again.
      for (const node of step.nodes.values()) if (node !== null) node.markDirty();
      $setSelection(step.selection === null ? null : step.selection.clone());
    },
    // What is put back is a state the page flow had already laid out.
    { tag: HISTORIC_TAG, skipTransforms: true, discrete: true },
  );
  return inverse;
}

/** Empties both stacks. */
export function clearUndoHistory(editor: LexicalEditor, history: UndoStacks): void {
  history.undoStack = [];
  history.redoStack = [];
  editor.dispatchCommand(CAN_UNDO_COMMAND, false);
  editor.dispatchCommand(CAN_REDO_COMMAND, false);
}

interface Update {
  editorState: EditorState;
  prevEditorState: EditorState;
  dirtyLeaves: Set<NodeKey>;
  dirtyElements: Map<NodeKey, boolean>;
  tags: Set<string>;
}

/** Records the writer's changes as undo steps and handles undo and redo. */
export function registerUndoHistory(editor: LexicalEditor, history: UndoHistory): () => void {
  // A change that is not a step yet (an input method composing): it goes
  // with the next step, or into the one that the next change joins.
  let pending: UndoStep | null = null;

  const push = (step: UndoStep) => {
    if (history.redoStack.length > 0) {
      history.redoStack = [];
      editor.dispatchCommand(CAN_REDO_COMMAND, false);
    }
    history.undoStack.push(step);
    if (history.undoStack.length > UNDO_DEPTH) history.undoStack.splice(0, history.undoStack.length - UNDO_DEPTH);
    editor.dispatchCommand(CAN_UNDO_COMMAND, true);
  };

  const record = ({ editorState, prevEditorState, dirtyLeaves, dirtyElements, tags }: Update) => {
    if (tags.has(HISTORIC_TAG) || editorState === prevEditorState) return;
    if (replacedWhole(dirtyLeaves, dirtyElements)) {
      pending = null;
      if (history.undoStack.length > 0 || history.redoStack.length > 0) clearUndoHistory(editor, history);
      return;
    }
    const before = prevEditorState._selection;
    const change: UndoStep = pending ?? { nodes: new Map(), selection: before === null ? null : before.clone() };
    addChange(change.nodes, prevEditorState, editorState, dirtyLeaves, dirtyElements);
    if (change.nodes.size === 0) return;
    if (editor.isComposing()) {
      pending = change;
      return;
    }
    pending = null;
    const top = history.undoStack.at(-1);
    if (tags.has(HISTORY_MERGE_TAG) && !tags.has(HISTORY_PUSH_TAG)) {
      // Joins the step before it; with none, it is part of the document as opened.
      if (top !== undefined) mergeInto(top, change.nodes);
      return;
    }
    push(change);
  };

  const move = (from: UndoStep[], to: UndoStep[]) => {
    const step = from.pop();
    if (step === undefined) return;
    to.push($apply(editor, step));
    const undoing = from === history.undoStack;
    editor.dispatchCommand(undoing ? CAN_REDO_COMMAND : CAN_UNDO_COMMAND, true);
    if (from.length === 0) editor.dispatchCommand(undoing ? CAN_UNDO_COMMAND : CAN_REDO_COMMAND, false);
  };

  const removers = [
    editor.registerCommand(UNDO_COMMAND, () => (move(history.undoStack, history.redoStack), true), COMMAND_PRIORITY_EDITOR),
    editor.registerCommand(REDO_COMMAND, () => (move(history.redoStack, history.undoStack), true), COMMAND_PRIORITY_EDITOR),
    editor.registerCommand(CLEAR_EDITOR_COMMAND, () => (clearUndoHistory(editor, history), false), COMMAND_PRIORITY_EDITOR),
    editor.registerCommand(CLEAR_HISTORY_COMMAND, () => (clearUndoHistory(editor, history), true), COMMAND_PRIORITY_EDITOR),
    editor.registerUpdateListener(record),
  ];
  return () => {
    for (const remove of removers) remove();
  };
}
