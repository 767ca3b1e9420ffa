// The node transforms that keep the document paginated after every edit. Code
// that edits the document never paginates; these restore the page structure
// before each update is committed.
import {
  $getNodeByKey,
  $isParagraphNode,
  $isRootNode,
  HISTORY_MERGE_TAG,
  LineBreakNode,
  ParagraphNode,
  TabNode,
  TextNode,
  type LexicalEditor,
  type LexicalNode,
} from "lexical";
import {
  $isPageNode,
  $isScreenplayElementNode,
  DualDialogueNode,
  PageBreakNode,
  PageNode,
  ScreenplayElementNode,
  replaceWithElement,
} from "../document";
import type { FlowSettings } from "./flow-nodes";
import { countElementLines } from "./line-measure";
import { reflowPage } from "./page-flow";
import { splitControlCharacters, wrapInElement, wrapInNewPage } from "./structure";

const CONTROL_CHARACTERS = /[\r\n\t]/;

/**
 * Installs the pagination transforms on the editor. Installing marks
 * every node changed, so the whole document is counted and reflowed in an
 * update that joins the previous undo step. Returns the uninstaller.
 */
export function registerPagination(editor: LexicalEditor, getSettings: () => FlowSettings): () => void {
  const count = (element: ScreenplayElementNode) => {
    const { pages, elements } = getSettings();
    countElementLines(element, pages, elements);
  };

  // A text run or line break belongs in a screenplay element. The element
  // is counted by its own transform, once however many of its runs changed:
  // counting it for every run would cost the square of a line of many runs.
  const runRule = (node: LexicalNode) => {
    let parent = node.getParent();
    if ($isParagraphNode(parent)) parent = replaceWithElement(parent, "action");
    else if ($isPageNode(parent)) parent = wrapInElement(node, "action");
    if ($isScreenplayElementNode(parent)) parent.markDirty();
  };

  // What the previous page may pull up depends on this page's first nodes,
  // even when this page's total stays the same.
  const markPreviousPage = (page: PageNode) => {
    const previous = page.getPreviousSibling();
    if ($isPageNode(previous)) previous.markDirty();
  };

  // A block sits directly on a page, never inside an element.
  const blockRule = (block: DualDialogueNode | PageBreakNode) => {
    const parent = block.getParent();
    if ($isScreenplayElementNode(parent)) {
      parent.insertBefore(block);
      if (parent.getChildrenSize() === 0) parent.remove();
    } else if ($isPageNode(parent)) {
      markPreviousPage(parent);
    } else {
      wrapInNewPage(block, 0);
    }
  };

  const install = () => [
    editor.registerNodeTransform(ParagraphNode, (paragraph) => {
      count(replaceWithElement(paragraph, "action"));
    }),
    editor.registerNodeTransform(LineBreakNode, runRule),
    editor.registerNodeTransform(TextNode, (run) => {
      runRule(CONTROL_CHARACTERS.test(run.getTextContent()) ? splitControlCharacters(run) : run);
    }),
    // The framework's own run for a pasted tab: runs hold no tabs, so it goes.
    editor.registerNodeTransform(TabNode, (tab) => {
      const parent = tab.getParent();
      tab.remove();
      if ($isScreenplayElementNode(parent)) parent.markDirty();
    }),
    editor.registerNodeTransform(ScreenplayElementNode, (element) => {
      count(element);
      const parent = element.getParent();
      if (!$isPageNode(parent)) {
        wrapInNewPage(element, 0);
        return;
      }
      // Typing that leaves the element's count, type and place as they were touches no page.
      if (placedAsCommitted(editor, element)) return;
      parent.markDirty();
      markPreviousPage(parent);
    }),
    editor.registerNodeTransform(DualDialogueNode, blockRule),
    editor.registerNodeTransform(PageBreakNode, blockRule),
    editor.registerNodeTransform(PageNode, (page) => {
      if ($isRootNode(page.getParent())) {
        reflowPage(page, getSettings());
        return;
      }
      liftNestedPage(page);
    }),
  ];

  // Each installation marks the nodes of its class changed in an update of its
  // own, and every update runs all transforms installed so far over all nodes
  // marked so far: seven installations in turn would walk a long script up to
  // seven times. Nested in one update they mark it all at once and walk it once.
  let removers: (() => void)[] = [];
  editor.update(
    () => {
      removers = install();
    },
    editor._pendingEditorState === null ? { tag: HISTORY_MERGE_TAG } : undefined,
  );
  return () => {
    for (const remove of removers) remove();
  };
}

/** Whether only the element's runs changed since the last commit: same type, count, styles, notes and place. */
function placedAsCommitted(editor: LexicalEditor, element: ScreenplayElementNode): boolean {
  const before = $getNodeByKey(element.getKey(), editor.getEditorState());
  if (!$isScreenplayElementNode(before)) return false;
  // The committed node's own fields: its getters would read the pending state.
  const now = element.getLatest();
  return (
    before.__element === now.__element &&
    before.__lines === now.__lines &&
    before.__styles === now.__styles &&
    before.__notes === now.__notes &&
    before.__parent === now.__parent &&
    before.__prev === now.__prev &&
    before.__next === now.__next
  );
}

/** Moves a page's children up to the page (or other node) under the root that contains it. */
function liftNestedPage(page: PageNode): void {
  let top: LexicalNode = page;
  let via: LexicalNode = page;
  for (let parent = top.getParent(); parent !== null && !$isRootNode(parent); parent = top.getParent()) {
    via = top;
    top = parent;
  }
  if (top === page) return; // detached
  let anchor = via;
  for (const child of page.getChildren()) {
    anchor.insertAfter(child);
    anchor = child;
  }
  page.remove();
}
