// The editor view: loads the open script, creates the editor once and lays
// out the editor screen.
import { LexicalComposer, type InitialConfigType } from "@lexical/react/LexicalComposer";
import { useEffect, useState, type JSX, type ReactNode } from "react";
import { EditorTheme, ScreenplayNodes } from "../document";
import { useSettings } from "../screens/settings-context";
import { EditorWorkspace } from "../screens/workspace/EditorWorkspace";
import { EditorCommandsPlugin } from "./EditorCommandsPlugin";
import { EditorContent } from "./EditorContent";
import {
  createInitialDocument,
  INITIAL_DOCUMENT_TEXT,
  isOpenedInParts,
  loadCurrentScript,
  RESTORED_SCRIPT_TEXT,
  type InitialDocument,
} from "./initial-document";
import { applyPageGeometry } from "./page-geometry";
import { MissingScriptError, UnreadableScriptError } from "../storage/script-file";
import { isNeverSavedScreenplay } from "../storage/session";
import type { OpenScriptSettings } from "../screens/settings-context";
import { SAVE_FAILED_TEXT, onSaveFailure } from "./save";
import "./editor.css";

/**
 * The fixed configuration of a new editor. No namespace is given, so each
 * editor gets a fresh one, which tells pastes from other instances apart.
 */
export function editorConfig(initialText: InitialDocument, locked: boolean): InitialConfigType {
  return {
    namespace: "",
    nodes: [...ScreenplayNodes],
    theme: EditorTheme,
    editable: !locked,
    editorState:
      initialText === INITIAL_DOCUMENT_TEXT ? createInitialDocument : isOpenedInParts(initialText) ? initialText.first : initialText,
    onError: (error) => console.error(error),
  };
}

/** The editor screen around an editor created once from the initial document text. */
export function EditorScreen({ initialText, children }: { initialText: InitialDocument; children?: ReactNode }): JSX.Element {
  const { s } = useSettings();
  // Taken once: a later change of `locked` takes effect in the next editor.
  const [config] = useState(() => editorConfig(initialText, s.locked === true));
  return (
    <LexicalComposer initialConfig={config}>
      <div id="editorRoot">
        <div id="editor">
          <EditorContent rest={isOpenedInParts(initialText) ? initialText.rest : undefined} />
        </div>
        <EditorCommandsPlugin />
        {children}
      </div>
    </LexicalComposer>
  );
}

/** What the writer is told when their script's file could not be read. */
export function unreadableScriptText(error: UnreadableScriptError): string {
  return error.keptAs
    ? `This script could not be read. Its file has been kept aside, unchanged, as "${error.keptAs}" in your scripts folder, and a blank script was opened in its place.`
    : "This script could not be read, and its file could not be kept aside. Saving now will replace it.";
}

/** What the writer is told when a draft that was saved before has no script file any more. */
export const MISSING_SCRIPT_TEXT =
  "The text of this draft could not be found on this computer, so a blank script was opened in its place. What you write now is kept when you save.";

/** What the writer is told about the opening, when anything; null for an opening that needs no word. */
export function openingNotice(error: unknown, settings: OpenScriptSettings): string | null {
  if (error instanceof UnreadableScriptError) return unreadableScriptText(error);
  // A new screenplay has no file until its first save: no fault of anyone's.
  if (error instanceof MissingScriptError && !isNeverSavedScreenplay(settings)) return MISSING_SCRIPT_TEXT;
  return null;
}

interface Notice {
  kind: "opening" | "save";
  text: string;
}

function WriterNotice({ notice, onClose }: { notice: Notice; onClose: () => void }): JSX.Element {
  const kind = notice.kind === "save" ? "save-failed-notice" : "unreadable-notice";
  return (
    <div className={`writer-notice ${kind}`} role="alert">
      <p>{notice.text}</p>
      <button type="button" onClick={onClose}>
        OK
      </button>
    </div>
  );
}

export function EditorRoot(): JSX.Element | null {
  const { s, updateS } = useSettings();
  const [initialText, setInitialText] = useState<InitialDocument | null>(null);
  const [notices, setNotices] = useState<Notice[]>([]);
  const show = (notice: Notice) => setNotices((shown) => [...shown.filter((n) => n.kind !== notice.kind), notice]);
  const close = (kind: Notice["kind"]) => setNotices((shown) => shown.filter((n) => n.kind !== kind));

  useEffect(() => {
    if (s.pages) applyPageGeometry(s.pages, s.elements);
  }, [s.pages, s.elements]);

  // Every failed save is told, also one after the last notice was closed.
  useEffect(() => onSaveFailure(() => show({ kind: "save", text: SAVE_FAILED_TEXT })), []);

  useEffect(() => {
    let mounted = true;
    loadCurrentScript((restored) => {
      if (!mounted) return;
      updateS(restored);
      show({ kind: "opening", text: RESTORED_SCRIPT_TEXT });
    }).then(
      (text) => mounted && setInitialText(text),
      (error) => {
        console.error("Error setting default editor state:", error);
        if (!mounted) return;
        const text = openingNotice(error, s);
        if (text) show({ kind: "opening", text });
        setInitialText(INITIAL_DOCUMENT_TEXT);
      },
    );
    return () => {
      mounted = false;
    };
  }, []);

  if (initialText === null) return null;
  return (
    <>
      {notices.length > 0 && (
        <div className="writer-notices">
          {notices.map((notice) => (
            <WriterNotice key={notice.kind} notice={notice} onClose={() => close(notice.kind)} />
          ))}
        </div>
      )}
      <EditorScreen initialText={initialText}>
        <EditorWorkspace />
      </EditorScreen>
    </>
  );
}
