// The writing clock of the statistics: a tick every 3 s and an autosave every
// 60 s while the writer types, one last tick and save 10 s after the last
// key press, then nothing until the next key.
import { mergeRegister } from "@lexical/utils";
import { $getRoot, COMMAND_PRIORITY_HIGH, type EditorState, type LexicalEditor } from "lexical";
import { SAVE_SCREENPLAY } from "../../editor/commands";
import { OPENING_TAG } from "../../editor/open-in-parts";
import type { OpenScriptSettings } from "../settings-context";
import { $pageCount } from "../workspace/document-lists";
import { AUTOSAVE_SECONDS, countWords, IDLE_PAUSE_MS, STATS_TICK_SECONDS } from "./goals";

export interface ScriptCounts {
  words: number;
  pages: number;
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
      const counts = state.read(() => ({ words: countWords($getRoot().getTextContent()), pages: $pageCount(linesPerPage) }));
      seen = { state, linesPerPage, counts };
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
