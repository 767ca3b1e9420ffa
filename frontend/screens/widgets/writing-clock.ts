// The writing clock of the statistics: a tick every 3 s and an autosave every
// 60 s while the writer types, one last tick and save 10 s after the last
// key press, then nothing until the next key.
import { mergeRegister } from "@lexical/utils";
import { $getRoot, COMMAND_PRIORITY_HIGH, HISTORIC_TAG, type EditorState, type LexicalEditor } from "lexical";
import { ARRIVAL_TAG } from "../../editor/arrival";
import { SAVE_SCREENPLAY } from "../../editor/commands";
import { OPENING_TAG } from "../../editor/open-in-parts";
import type { OpenScriptSettings } from "../settings-context";
import { $pageCount } from "../workspace/document-lists";
import { AUTOSAVE_SECONDS, countWords, IDLE_PAUSE_MS, STATS_TICK_SECONDS } from "./goals";

export interface ScriptCounts {
  words: number;
  pages: number;
}

const NONE: ScriptCounts = Object.freeze({ words: 0, pages: 0 });

/** Words and pages of one document state. */
export function countsOf(state: EditorState, linesPerPage: number): ScriptCounts {
  return state.read(() => ({ words: countWords($getRoot().getTextContent()), pages: $pageCount(linesPerPage) }));
}

const minus = (a: ScriptCounts, b: ScriptCounts): ScriptCounts => ({ words: a.words - b.words, pages: a.pages - b.pages });

/** A short fingerprint of a document's text: the history hands back copies of states, not the states themselves. */
function textKey(state: EditorState): string {
  const text = state.read(() => $getRoot().getTextContent());
  let hash = 0x811c9dc5;
  for (let at = 0; at < text.length; at++) hash = Math.imul(hash ^ text.charCodeAt(at), 0x01000193);
  return `${text.length}:${hash >>> 0}`;
}

/**
 * Follows text that arrives rather than is written (an import, a whole file
 * pasted): `shift` hears by how much the day's starting counts must move so
 * that it is not counted as written today. Undoing such an arrival (or
 * redoing it) moves them back (or on) again: the documents before and after
 * each arrival remember how much arrived text they hold, and the history
 * returns to those documents. Gives the removal.
 */
export function watchArrivals(editor: LexicalEditor, linesPerPage: () => number, shift: (by: ScriptCounts) => void): () => void {
  let arrived = NONE;
  const arrivedAt = new Map<string, ScriptCounts>();
  return editor.registerUpdateListener(({ editorState, prevEditorState, tags }) => {
    let next = arrived;
    if (tags.has(ARRIVAL_TAG)) {
      const lines = linesPerPage();
      const brought = minus(countsOf(editorState, lines), countsOf(prevEditorState, lines));
      next = { words: arrived.words + brought.words, pages: arrived.pages + brought.pages };
      const before = textKey(prevEditorState);
      if (!arrivedAt.has(before)) arrivedAt.set(before, arrived);
      arrivedAt.set(textKey(editorState), next);
    } else if (tags.has(HISTORIC_TAG) && arrivedAt.size > 0) {
      next = arrivedAt.get(textKey(editorState)) ?? arrived;
    }
    if (next === arrived) return;
    const by = minus(next, arrived);
    arrived = next;
    if (by.words !== 0 || by.pages !== 0) shift(by);
  });
}

/**
 * Words and pages of the editor's document. Counted once per document state:
 * a tick while the text stands still costs nothing. Updates still pending are
 * committed first: the first tick can come before the re-pagination of a
 * script just opened, and would take its stored page count for the day's start.
 */
export function countsReader(editor: LexicalEditor): (linesPerPage: number) => ScriptCounts {
  let seen: { state: EditorState; linesPerPage: number; counts: ScriptCounts } | null = null;
  return (linesPerPage) => {
    const state = editor.read(() => editor.getEditorState());
    if (seen?.state !== state || seen.linesPerPage !== linesPerPage) {
      seen = { state, linesPerPage, counts: countsOf(state, linesPerPage) };
    }
    return seen.counts;
  };
}

export interface ClockActions {
  tick: () => void;
  save: () => void;
}

/**
 * Starts the clock on the page column `element` and gives the function that
 * stops it. Runs one tick at once.
 */
export function startWritingClock(element: HTMLElement | null, { tick, save }: ClockActions): () => void {
  let tickTimer: ReturnType<typeof setInterval> | null = null;
  let saveTimer: ReturnType<typeof setInterval> | null = null;
  let idleTimer: ReturnType<typeof setTimeout> | null = null;

  const run = () => {
    tickTimer = setInterval(tick, STATS_TICK_SECONDS * 1000);
    saveTimer = setInterval(save, AUTOSAVE_SECONDS * 1000);
  };
  const pause = () => {
    if (tickTimer !== null) clearInterval(tickTimer);
    if (saveTimer !== null) clearInterval(saveTimer);
    tickTimer = saveTimer = null;
  };
  const armIdle = () => {
    if (idleTimer !== null) clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      idleTimer = null;
      tick();
      save();
      pause();
    }, IDLE_PAUSE_MS);
  };
  const onKeyDown = () => {
    if (tickTimer === null) run();
    armIdle();
  };

  run();
  armIdle();
  tick();
  element?.addEventListener("keydown", onKeyDown);
  return () => {
    pause();
    if (idleTimer !== null) clearTimeout(idleTimer);
    element?.removeEventListener("keydown", onKeyDown);
  };
}

/**
 * The autosave: SAVE_SCREENPLAY with the settings of the moment, unless the
 * document has not changed since the last save of any kind (the writer's own
 * included). Gives the save and the function that stops watching saves.
 */
export function autosaver(editor: LexicalEditor, settings: () => OpenScriptSettings): [() => void, () => void] {
  // What the editor opened with is on disk already, and so are the pages of
  // a long script that come in after it, unless the writer edited in between.
  let lastSaved = editor.getEditorState();
  const unwatch = mergeRegister(
    editor.registerCommand(
      SAVE_SCREENPLAY,
      () => {
        lastSaved = editor.getEditorState();
        return false;
      },
      COMMAND_PRIORITY_HIGH,
    ),
    editor.registerUpdateListener(({ editorState, prevEditorState, tags }) => {
      if (tags.has(OPENING_TAG) && prevEditorState === lastSaved) lastSaved = editorState;
    }),
  );
  const save = () => {
    if (editor.getEditorState() !== lastSaved) editor.dispatchCommand(SAVE_SCREENPLAY, settings());
  };
  return [save, unwatch];
}
