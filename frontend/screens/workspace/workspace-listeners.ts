// The workspace's watch on the editor: marks after every update, lists after
// every change of elements, the clearing of a find hit whose text changes,
// and the guard that leaves the keyboard with a field the writer is in.
import { $getSelectionStyleValueForProperty } from "@lexical/selection";
import { mergeRegister } from "@lexical/utils";
import { $getSelection, $isRangeSelection, type EditorState, type LexicalEditor, type NodeKey, type NodeMutation } from "lexical";
import { $isScreenplayElementNode, isDualDialogueRun, ScreenplayElementNode } from "../../document";
import { cueChanges, $documentLists, type CueChanges, type DocumentLists } from "./document-lists";
import { registerKeyboardGuard } from "./keyboard-guard";
import { clearHitOfChangedElements, clearSearchHighlights } from "./search-mark";
import { getSelectedElements, nodeElementName, type WorkspaceNode } from "./selection";

export const ACTIVE_CLASS = "active-element";

export interface TextMarks {
  isBold: boolean;
  isItalic: boolean;
  isUnderline: boolean;
  isStrikethrough: boolean;
  isHighlight: boolean;
}

export interface ActiveMarks {
  activeNode: WorkspaceNode;
  nodeElement: string;
  dualCandidate: boolean;
}

export interface WorkspaceWatch {
  onTextMarks(marks: TextMarks): void;
  onActive(marks: ActiveMarks): void;
  onLists(lists: DocumentLists): void;
  onCueChanges(changes: CueChanges): void;
}

/** The split speech half that belongs with this one, when there is one. */
function splitPartner(node: WorkspaceNode): ScreenplayElementNode | null {
  if (!$isScreenplayElementNode(node) || !node.isSplit()) return null;
  const partner = node.getStyles().split === "pre" ? node.getNextNode() : node.getPrevNode();
  return partner !== null && partner.isSplit() ? partner : null;
}

function markActive(editor: LexicalEditor, nodes: readonly WorkspaceNode[]): void {
  for (const element of document.querySelectorAll(`.${ACTIVE_CLASS}`)) element.classList.remove(ACTIVE_CLASS);
  for (const node of nodes) editor.getElementByKey(node.getKey())?.classList.add(ACTIVE_CLASS);
}

export function readSelectionMarks(editor: LexicalEditor, state: EditorState, watch: WorkspaceWatch): void {
  state.read(() => {
    const selection = $getSelection();
    if (selection === null) return;
    if ($isRangeSelection(selection)) {
      watch.onTextMarks({
        isBold: selection.hasFormat("bold"),
        isItalic: selection.hasFormat("italic"),
        isUnderline: selection.hasFormat("underline"),
        isStrikethrough: selection.hasFormat("strikethrough"),
        isHighlight: $getSelectionStyleValueForProperty(selection, "background-color", "") !== "",
      });
    }
    const [active, selected] = getSelectedElements(selection);
    if (active === null) return;
    const partner = splitPartner(active);
    markActive(editor, partner ? [active, ...selected, partner] : [active, ...selected]);
    watch.onActive({ activeNode: active, nodeElement: nodeElementName(active), dualCandidate: isDualDialogueRun(selected) });
  });
}

export function readElementChanges(
  editor: LexicalEditor,
  mutations: ReadonlyMap<NodeKey, NodeMutation>,
  before: EditorState,
  watch: WorkspaceWatch,
): void {
  const state = editor.getEditorState();
  const changes = cueChanges(mutations, before, state);
  watch.onLists(state.read($documentLists));
  watch.onCueChanges(changes);
}

/** Registers the workspace's listeners and its text transform; returns their removal. */
export function registerWorkspaceWatch(editor: LexicalEditor, watch: WorkspaceWatch): () => void {
  return mergeRegister(
    editor.registerUpdateListener(({ editorState, dirtyElements }) => {
      clearHitOfChangedElements(editor, dirtyElements);
      readSelectionMarks(editor, editorState, watch);
    }),
    editor.registerMutationListener(
      ScreenplayElementNode,
      (mutations, { prevEditorState }) => readElementChanges(editor, mutations, prevEditorState, watch),
      // The cues already in the script are reported once, as they open.
      { skipInitialization: false },
    ),
    registerKeyboardGuard(editor),
    clearSearchHighlights,
  );
}
