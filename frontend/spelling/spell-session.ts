// Spelling as the writer types: follows the editor's elements, asks the
// dictionary in idle moments, and paints the marks as a highlight over the
// page's text, so the editor's own DOM is never touched.
import {
  $addUpdateTag,
  $createRangeSelection,
  $getNearestNodeFromDOMNode,
  $getNodeByKey,
  $getSelection,
  $isRangeSelection,
  $isTextNode,
  $setSelection,
  HISTORIC_TAG,
  HISTORY_PUSH_TAG,
  type LexicalEditor,
  type LexicalNode,
  type NodeKey,
} from "lexical";
import { $isScreenplayElementNode, ScreenplayElementNode } from "../document";
import { dictionaryKnows, lookUp } from "./dictionary";
import { elementWordsOf, hasUnknownWords, wordsToAsk, wordsToMark, type ElementWords, type Knowledge, type TypingRun } from "./marking";
import { addCounts, cueKeys, emptyScriptNames, nameKeys, type ScriptNames } from "./script-names";
import { wordRunAt, type WordSpan } from "./words";

/** The name of the highlight that the style sheet draws as a wavy red line. */
export const SPELLING_HIGHLIGHT = "spelling";
const REPLACE_TAG = "tsl-spelling-replace";
/** Checking waits for a pause in the writing this long: never between two keys. */
const QUIET_MS = 250;
/** Work done in one go before the page gets its turn again. */
const SLICE_MS = 5;
/** Elements whose words are asked about and marked in one slice at the most. */
const SLICE_ELEMENTS = 200;
/** The Characters list is read again at most this often. */
const LISTED_REFRESH_MS = 2000;

export interface MarkedWord {
  key: NodeKey;
  start: number;
  end: number;
  /** The word as the dictionary is asked about it. */
  word: string;
  /** The word as it stands in the element. */
  text: string;
}

export interface SpellingOptions {
  /** Keys of the writer's own words, as they are now. */
  learned: () => ReadonlySet<string>;
  /** Keys of the words ignored in this script; the caller keeps the set. */
  ignored: ReadonlySet<string>;
  /** The names of the script's Characters list. */
  listedNames: () => Promise<string[]>;
}

export interface SpellingSession {
  /** The marked word drawn under a point of the window, if any. */
  markAt(target: EventTarget | null, x: number, y: number): MarkedWord | null;
  /** Puts the replacement in the word's place, as an undo step of its own. */
  replace(mark: MarkedWord, replacement: string): void;
  /** Marks again from what is known (a word learned or ignored). */
  refresh(): void;
  /** Reads the Characters list again. */
  refreshListed(): void;
  dispose(): void;
}

interface Segment {
  key: NodeKey;
  start: number;
  length: number;
}

interface TrackedElement extends ElementWords {
  text: string;
  cue: string[];
  segments: Segment[];
}

interface Marks {
  spans: WordSpan[];
  ranges: StaticRange[];
}

interface Typing {
  key: NodeKey;
  run: TypingRun;
}

function highlightRegistry(): HighlightRegistry | null {
  return typeof Highlight !== "undefined" && typeof CSS !== "undefined" && CSS.highlights ? CSS.highlights : null;
}

/** Whether the view can draw marks at all; where it cannot, there is nothing to check for. */
export function canMarkSpelling(): boolean {
  return highlightRegistry() !== null;
}

/** The element's text runs with their offsets in its text; line breaks count one. */
function $segments(element: ScreenplayElementNode): Segment[] {
  const out: Segment[] = [];
  let at = 0;
  for (const child of element.getChildren()) {
    const length = child.getTextContentSize();
    if ($isTextNode(child)) out.push({ key: child.getKey(), start: at, length });
    at += length;
  }
  return out;
}

/** The caret's element and its offset in the element's text, for a caret (not a range). */
function $caret(): { key: NodeKey; offset: number; leaf: NodeKey } | null {
  const selection = $getSelection();
  if (!$isRangeSelection(selection) || !selection.isCollapsed()) return null;
  const anchor = selection.anchor;
  const node = anchor.getNode();
  let element: LexicalNode | null = node;
  let before: LexicalNode[] = [];
  let offset = anchor.offset;
  if ($isTextNode(node)) {
    element = node.getParent();
    before = node.getPreviousSiblings();
  } else if ($isScreenplayElementNode(node)) {
    before = node.getChildren().slice(0, anchor.offset);
    offset = 0;
  }
  if (!$isScreenplayElementNode(element)) return null;
  for (const sibling of before) offset += sibling.getTextContentSize();
  return { key: element.getKey(), offset, leaf: node.getKey() };
}

function firstText(node: Node): Text | null {
  if (node.nodeType === Node.TEXT_NODE) return node as Text;
  const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
  return walker.nextNode() as Text | null;
}

export function registerSpelling(editor: LexicalEditor, options: SpellingOptions): SpellingSession {
  const registry = highlightRegistry();
  const highlight = registry ? new Highlight() : null;
  if (registry && highlight) registry.set(SPELLING_HIGHLIGHT, highlight);

  const tracked = new Map<NodeKey, TrackedElement>();
  const marks = new Map<NodeKey, Marks>();
  // Elements to read again from the document, and elements only to mark again.
  const dirty = new Set<NodeKey>();
  const remark = new Set<NodeKey>();
  // Elements with words the dictionary does not know: the only ones whose
  // marks a name or a list can change.
  const suspects = new Set<NodeKey>();
  const names: ScriptNames = emptyScriptNames();
  let listed = new Set<string>();
  let listedAt = -Infinity;
  let typing: Typing | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running = false;
  let lastEdit = -Infinity;
  let disposed = false;

  const knowledge = (): Knowledge => ({
    names: { ...names, listed },
    learned: options.learned(),
    ignored: options.ignored,
    dictionary: dictionaryKnows,
  });
  const typingIn = (key: NodeKey): TypingRun => (typing?.key === key ? typing.run : null);

  /** Runs a pass once the writer has paused, in a moment the page has nothing else to do. */
  function schedule(): void {
    if (timer !== null || running || disposed) return;
    const wait = Math.max(0, lastEdit + QUIET_MS - performance.now());
    timer = setTimeout(() => {
      timer = null;
      if (typeof requestIdleCallback === "function") requestIdleCallback(() => void pass(), { timeout: 1000 });
      else void pass();
    }, wait);
  }

  function remarkSuspects(): void {
    for (const key of suspects) remark.add(key);
  }

  function unmark(key: NodeKey): void {
    const old = marks.get(key);
    if (!old) return;
    for (const range of old.ranges) highlight?.delete(range);
    marks.delete(key);
  }

  /** Reads an element from the document; false when its names changed. */
  function $read(key: NodeKey): boolean {
    const node = $getNodeByKey(key);
    const old = tracked.get(key);
    if (!$isScreenplayElementNode(node) || !node.isAttached()) {
      if (old) {
        addCounts(names.cues, old.cue, -1);
        addCounts(names.locations, old.location, -1);
      }
      tracked.delete(key);
      suspects.delete(key);
      remark.delete(key);
      unmark(key);
      return (old?.cue.length ?? 0) > 0 || (old?.location.length ?? 0) > 0;
    }
    const element = node.getElement();
    const text = node.getTextContent();
    if (old && old.text === text && old.element === element) {
      // Moved by the page flow with its text as it was: its marks still
      // stand where they are drawn, and one without marks has nothing to redraw.
      old.segments = $segments(node);
      const drawn = marks.get(key)?.ranges.every((range) => range.startContainer.isConnected && range.endContainer.isConnected) ?? true;
      if (!drawn) remark.add(key);
      return false;
    }
    const next: TrackedElement = {
      ...elementWordsOf(element, text),
      text,
      cue: element === "character" ? cueKeys(text) : [],
      segments: $segments(node),
    };
    if (old) {
      addCounts(names.cues, old.cue, -1);
      addCounts(names.locations, old.location, -1);
    }
    tracked.set(key, next);
    addCounts(names.cues, next.cue, 1);
    addCounts(names.locations, next.location, 1);
    remark.add(key);
    return old === undefined
      ? next.cue.length > 0 || next.location.length > 0
      : old.cue.join(" ") !== next.cue.join(" ") || old.location.join(" ") !== next.location.join(" ");
  }

  function domPoint(segments: readonly Segment[], offset: number, atEnd: boolean): [Text, number] | null {
    for (const segment of segments) {
      const within = offset - segment.start;
      if (within < 0 || within > segment.length || (within === segment.length && !atEnd)) continue;
      const dom = editor.getElementByKey(segment.key);
      const text = dom ? firstText(dom) : null;
      if (!text || text.length < within) return null;
      return [text, within];
    }
    return null;
  }

  function mark(key: NodeKey, known: Knowledge): void {
    unmark(key);
    const element = tracked.get(key);
    if (!element) return;
    if (hasUnknownWords(element, known)) suspects.add(key);
    else suspects.delete(key);
    const spans = wordsToMark(element, known, typingIn(key));
    if (spans.length === 0 || !highlight) return;
    const kept: Marks = { spans: [], ranges: [] };
    for (const span of spans) {
      const start = domPoint(element.segments, span.start, false);
      const end = domPoint(element.segments, span.end, true);
      if (!start || !end) continue;
      const range = new StaticRange({ startContainer: start[0], startOffset: start[1], endContainer: end[0], endOffset: end[1] });
      highlight.add(range);
      kept.spans.push(span);
      kept.ranges.push(range);
    }
    if (kept.ranges.length > 0) marks.set(key, kept);
  }

  async function refreshListed(): Promise<boolean> {
    listedAt = performance.now();
    try {
      const next = new Set((await options.listedNames()).flatMap(nameKeys));
      const changed = next.size !== listed.size || [...next].some((key) => !listed.has(key));
      listed = next;
      return changed;
    } catch {
      return false;
    }
  }

  /** One slice of work: read what changed, ask the dictionary, mark. */
  async function pass(): Promise<void> {
    if (disposed || running) return;
    // The writer went on: wait for the next pause.
    if (performance.now() - lastEdit < QUIET_MS) return schedule();
    running = true;
    try {
      if (performance.now() - listedAt > LISTED_REFRESH_MS && (await refreshListed())) remarkSuspects();
      let started = performance.now();
      let namesChanged = false;
      editor.getEditorState().read(() => {
        for (const key of dirty) {
          if (performance.now() - started > SLICE_MS) break;
          dirty.delete(key);
          if ($read(key)) namesChanged = true;
        }
      });
      if (namesChanged) remarkSuspects();

      const batch: NodeKey[] = [];
      const ask: string[] = [];
      const before = knowledge();
      for (const key of remark) {
        if (batch.length === SLICE_ELEMENTS) break;
        // Changed again meanwhile: it is read first.
        if (dirty.has(key)) continue;
        batch.push(key);
        const element = tracked.get(key);
        if (element) ask.push(...wordsToAsk(element, before, typingIn(key)));
      }
      if (ask.length > 0) await lookUp(ask);
      if (disposed) return;

      started = performance.now();
      const known = knowledge();
      for (const key of batch) {
        if (performance.now() - started > SLICE_MS) break;
        if (dirty.has(key)) continue;
        remark.delete(key);
        mark(key, known);
      }
    } finally {
      running = false;
    }
    if (dirty.size > 0 || remark.size > 0) schedule();
  }

  type Caret = ReturnType<typeof $caret>;
  const $textOf = (key: NodeKey) => $getNodeByKey(key)?.getTextContent() ?? "";

  /** Keeps the word being typed unmarked until the caret leaves it. */
  function $followCaret(caret: Caret, textChanged: boolean, historic: boolean): void {
    if (!historic && caret && textChanged) {
      typing = { key: caret.key, run: wordRunAt($textOf(caret.key), caret.offset) };
      return;
    }
    if (!typing) return;
    if (!historic && caret?.key === typing.key && typing.run !== null) {
      const run = wordRunAt($textOf(caret.key), caret.offset);
      if (run !== null && run[0] === typing.run[0]) return;
    }
    remark.add(typing.key);
    typing = null;
    schedule();
  }

  const stopMutations = editor.registerMutationListener(
    ScreenplayElementNode,
    (mutations) => {
      for (const key of mutations.keys()) dirty.add(key);
      schedule();
    },
    { skipInitialization: false },
  );
  const stopUpdates = editor.registerUpdateListener(({ editorState, dirtyElements, dirtyLeaves, tags }) => {
    if (disposed) return;
    // An undo or a chosen suggestion is no typing: its words are finished.
    const historic = tags.has(HISTORIC_TAG) || tags.has(REPLACE_TAG);
    if (dirtyElements.size > 0 || dirtyLeaves.size > 0) lastEdit = performance.now();
    editorState.read(() => {
      // A change of an element's text runs marks the element itself dirty,
      // though its class's mutation listeners are not told.
      for (const key of dirtyElements.keys()) if ($isScreenplayElementNode($getNodeByKey(key))) dirty.add(key);
      // Marks are static ranges, which cost the view nothing while text
      // changes around them (live ones slowed every key); so an element whose
      // runs changed drops its marks until the next pause draws them anew.
      for (const key of dirtyLeaves) {
        const parent = $getNodeByKey(key)?.getParent();
        if (parent && marks.has(parent.getKey())) {
          unmark(parent.getKey());
          remark.add(parent.getKey());
        }
      }
      const caret = $caret();
      $followCaret(caret, caret !== null && dirtyLeaves.has(caret.leaf), historic);
    });
    if (dirty.size > 0) schedule();
  });

  return {
    markAt(target, x, y) {
      if (!(target instanceof Node)) return null;
      const key = editor.read(() => {
        let node = $getNearestNodeFromDOMNode(target);
        while (node && !$isScreenplayElementNode(node)) node = node.getParent();
        return node?.getKey() ?? null;
      });
      const found = key !== null ? marks.get(key) : undefined;
      const element = key !== null ? tracked.get(key) : undefined;
      if (!found || !element || key === null) return null;
      for (let i = 0; i < found.ranges.length; i++) {
        const drawn = new Range();
        drawn.setStart(found.ranges[i].startContainer, found.ranges[i].startOffset);
        drawn.setEnd(found.ranges[i].endContainer, found.ranges[i].endOffset);
        for (const rect of drawn.getClientRects()) {
          // The wavy line sits just below the letters.
          if (x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom + 3) {
            const span = found.spans[i];
            return { key, start: span.start, end: span.end, word: span.word, text: element.text.slice(span.start, span.end) };
          }
        }
      }
      return null;
    },
    replace(mark, replacement) {
      editor.update(() => {
        const node = $getNodeByKey(mark.key);
        if (!$isScreenplayElementNode(node) || node.getTextContent().slice(mark.start, mark.end) !== mark.text) return;
        const segments = $segments(node);
        const point = (offset: number, atEnd: boolean) =>
          segments.find((s) => offset >= s.start && (offset < s.start + s.length || (atEnd && offset === s.start + s.length)));
        const first = point(mark.start, false);
        const last = point(mark.end, true);
        if (!first || !last) return;
        $addUpdateTag(HISTORY_PUSH_TAG);
        $addUpdateTag(REPLACE_TAG);
        const selection = $createRangeSelection();
        selection.anchor.set(first.key, mark.start - first.start, "text");
        selection.focus.set(last.key, mark.end - last.start, "text");
        $setSelection(selection);
        selection.insertText(replacement);
      });
    },
    refresh() {
      remarkSuspects();
      schedule();
    },
    refreshListed() {
      listedAt = -Infinity;
      schedule();
    },
    dispose() {
      disposed = true;
      if (timer !== null) clearTimeout(timer);
      stopMutations();
      stopUpdates();
      highlight?.clear();
      if (registry && registry.get(SPELLING_HIGHLIGHT) === highlight) registry.delete(SPELLING_HIGHLIGHT);
    },
  };
}
