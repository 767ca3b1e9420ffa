// The node transforms that keep the document paginated after every edit. Code
// that edits the document never paginates; these restore the page structure
// before each update is committed.
import {
  $addUpdateTag,
  $getNodeByKey,
  $hasUpdateTag,
  $isParagraphNode,
  $isRootNode,
  HISTORY_MERGE_TAG,
  LineBreakNode,
  ParagraphNode,
  RootNode,
  TabNode,
  TextNode,
  type Klass,
  type LexicalEditor,
  type LexicalNode,
  type NodeKey,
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
import { linesOf, type FlowSettings } from "./flow-nodes";
import { countElementLines } from "./line-measure";
import { reflowPage } from "./page-flow";
import { splitControlCharacters, wrapInElement, wrapInNewPage } from "./structure";
import { registerWriterSteps, TYPING_BURST_MS } from "./writer-steps";

const CONTROL_CHARACTERS = /[\r\n\t]/;

export interface PaginationOptions {
  /** The history's merge delay: a pause this long ends a burst of typing. */
  burstDelay?: number;
  /** The clock the bursts are timed by. */
  now?: () => number;
}

/**
 * Installs the pagination transforms on the editor. Installing marks
 * every node changed, so the whole document is counted and reflowed in an
 * update that joins the previous undo step. Returns the uninstaller.
 *
 * Every node an update writes is kept by the undo step that the update
 * joins, so the transforms write only what the edit can have changed: a
 * typed run's element when its count changes, that element's page, the page
 * before only when it may take something from this one, and values only
 * when they differ.
 */
export function registerPagination(
  editor: LexicalEditor,
  getSettings: () => FlowSettings,
  { burstDelay = TYPING_BURST_MS, now }: PaginationOptions = {},
): () => void {
  const steps = registerWriterSteps(editor, burstDelay, now);
  // What each element counted in the running update looked like then: its
  // type, styles and children. Moving it changes none of these.
  const counted = new Map<NodeKey, Shape>();
  const countedAsItIs = (element: ScreenplayElementNode) => {
    if (!$hasUpdateTag(COUNTING_TAG)) return false;
    const then = counted.get(element.getKey());
    return then !== undefined && sameShape(then, element.getLatest());
  };
  const laidOut = (element: ScreenplayElementNode) => {
    if (!$hasUpdateTag(COUNTING_TAG)) {
      counted.clear();
      $addUpdateTag(COUNTING_TAG);
    }
    counted.set(element.getKey(), shapeOf(element.getLatest()));
  };
  const count = (element: ScreenplayElementNode) => {
    const { pages, elements } = getSettings();
    countElementLines(element, pages, elements);
  };

  // Elements whose runs changed, counted once each at the end of the pass
  // (the root's transform runs last): counting an element for every changed
  // run would cost the square of a line of many runs, and marking it changed
  // would write it, and show the history more than the key, on every key.
  const toCount = new Set<NodeKey>();
  const countChanged = () => {
    for (const key of toCount) {
      const element = $getNodeByKey(key);
      if ($isScreenplayElementNode(element) && element.isAttached()) count(element);
    }
    toCount.clear();
  };
  // Counted now, and noted as laid out in this update, so that no later pass counts it again.
  const countNow = (element: ScreenplayElementNode) => {
    toCount.delete(element.getKey());
    count(element);
    laidOut(element);
  };

  // A text run or line break belongs in a screenplay element.
  const runRule = (node: LexicalNode) => {
    let parent = node.getParent();
    if ($isParagraphNode(parent)) parent = replaceWithElement(parent, "action");
    else if ($isPageNode(parent)) parent = wrapInElement(node, "action");
    if ($isScreenplayElementNode(parent)) toCount.add(parent.getKey());
  };

  // What the previous page may pull up depends on this page's first nodes,
  // even when this page's total stays the same; and whether it ends with
  // "(MORE)" on this page's first element. A node below what the previous
  // page has room for changes neither, and leaves that page unwritten.
  const markPreviousPage = (page: PageNode, changed: LexicalNode) => {
    const previous = page.getPreviousSibling();
    if (!$isPageNode(previous)) return;
    // The "(MORE)" line that a pull-up may give back counts as room.
    let room = getSettings().pages.linesPerPage - previous.getLines() + 1;
    for (let node = page.getFirstChild(); node !== null && !node.is(changed); node = node.getNextSibling()) {
      room -= linesOf(node);
      if (room < 0) return;
    }
    previous.markDirty();
  };

  // A block sits directly on a page, never inside an element.
  const blockRule = (block: DualDialogueNode | PageBreakNode) => {
    const parent = block.getParent();
    if ($isScreenplayElementNode(parent)) {
      parent.insertBefore(block);
      if (parent.getChildrenSize() === 0) parent.remove();
    } else if ($isPageNode(parent)) {
      markPreviousPage(parent, block);
    } else {
      wrapInNewPage(block, 0);
    }
  };

  // Installing marks each page changed ahead of its elements, so a page
  // would be laid out on the counts of other settings, and laid out again as
  // each of its elements is counted. Its elements are counted first instead,
  // once each: their own transforms find them counted.
  const countChildren = (page: PageNode) => {
    for (const child of page.getChildren()) {
      if ($isScreenplayElementNode(child) && !countedAsItIs(child)) countNow(child);
    }
  };

  // Every transform first notes its node: what the first pass sees is the writer's edit.
  const transform = <T extends LexicalNode>(klass: Klass<T>, rule: (node: T) => void) =>
    editor.registerNodeTransform(klass, (node: T) => {
      steps.seen(node);
      rule(node);
    });

  const install = () => [
    transform(ParagraphNode, (paragraph) => {
      count(replaceWithElement(paragraph, "action"));
    }),
    transform(LineBreakNode, runRule),
    transform(TextNode, (run) => {
      runRule(CONTROL_CHARACTERS.test(run.getTextContent()) ? splitControlCharacters(run) : run);
    }),
    // The framework's own run for a pasted tab: runs hold no tabs, so it goes.
    transform(TabNode, (tab) => {
      const parent = tab.getParent();
      tab.remove();
      if ($isScreenplayElementNode(parent)) toCount.add(parent.getKey());
    }),
    transform(ScreenplayElementNode, (element) => {
      const key = element.getKey();
      const parent = element.getParent();
      // Moved by the page flow since it was counted in this update: its pages
      // were marked by the move and are being laid out already.
      if (!toCount.has(key) && countedAsItIs(element) && $isPageNode(parent)) return;
      countNow(element);
      if (!$isPageNode(parent)) {
        wrapInNewPage(element, 0);
        return;
      }
      // Typing that leaves the element's count, type and place as they were touches no page.
      if (placedAsCommitted(editor, element)) return;
      parent.markDirty();
      markPreviousPage(parent, element);
    }),
    transform(DualDialogueNode, blockRule),
    transform(PageBreakNode, blockRule),
    transform(PageNode, (page) => {
      if ($isRootNode(page.getParent())) {
        if ($hasUpdateTag(INSTALLING_TAG)) countChildren(page);
        reflowPage(page, getSettings());
        return;
      }
      liftNestedPage(page);
    }),
    // Runs last in every pass.
    editor.registerNodeTransform(RootNode, () => {
      steps.judge();
      countChanged();
    }),
  ];

  // Each installation marks the nodes of its class changed in an update of its
  // own, and every update runs all transforms installed so far over all nodes
  // marked so far: seven installations in turn would walk a long script up to
  // seven times. Nested in one update they mark it all at once and walk it once.
  // It is committed at once: an update that came before the commit would run
  // every transform over every page again.
  let removers: (() => void)[] = [];
  editor.update(
    () => {
      $addUpdateTag(INSTALLING_TAG);
      removers = install();
    },
    editor._pendingEditorState === null ? { tag: HISTORY_MERGE_TAG, discrete: true } : undefined,
  );
  return () => {
    for (const remove of removers) remove();
    steps.dispose();
  };
}

// Marks, on the update itself, that `counted` holds this update's counts.
const COUNTING_TAG = "tsl-counting";
// Marks the update that installs the transforms.
const INSTALLING_TAG = "tsl-installing";

type Shape = Pick<ScreenplayElementNode, "__element" | "__styles" | "__first" | "__last" | "__size">;

const shapeOf = (node: ScreenplayElementNode): Shape => ({
  __element: node.__element,
  __styles: node.__styles,
  __first: node.__first,
  __last: node.__last,
  __size: node.__size,
});

const sameShape = (a: Shape, b: Shape) =>
  a.__element === b.__element && a.__styles === b.__styles && a.__first === b.__first && a.__last === b.__last && a.__size === b.__size;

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
