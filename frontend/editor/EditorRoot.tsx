// The editor view: loads the open script, creates the editor once and lays
// out the editor screen.
import { LexicalComposer, type InitialConfigType } from "@lexical/react/LexicalComposer";
import { useEffect, useState, type JSX, type ReactNode } from "react";
import { EditorTheme, ScreenplayNodes } from "../document";
import { useSettings } from "../screens/settings-context";
import { EditorWorkspace } from "../screens/workspace/EditorWorkspace";
import { EditorCommandsPlugin } from "./EditorCommandsPlugin";
import { EditorContent } from "./EditorContent";
import { createInitialDocument, INITIAL_DOCUMENT_TEXT, isOpenedInParts, loadCurrentScript, type InitialDocument } from "./initial-document";
import { applyPageGeometry } from "./page-geometry";
import { UnreadableScriptError } from "../storage/script-file";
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

function UnreadableScriptNotice({ text, onClose }: { text: string; onClose: () => void }): JSX.Element {
  return (
    <div className="unreadable-notice" role="alert">
      <p>{text}</p>
      <button type="button" onClick={onClose}>
        OK
      </button>
    </div>
  );
}

export function EditorRoot(): JSX.Element | null {
  const { s } = useSettings();
  const [initialText, setInitialText] = useState<InitialDocument | null>(null);
  const [notice, setNotice] = useState<string | null>(null);

  useEffect(() => {
    if (s.pages) applyPageGeometry(s.pages, s.elements);
  }, [s.pages, s.elements]);

  useEffect(() => {
    let mounted = true;
    loadCurrentScript().then(
      (text) => mounted && setInitialText(text),
      (error) => {
        console.error("Error setting default editor state:", error);
        if (!mounted) return;
        if (error instanceof UnreadableScriptError) setNotice(unreadableScriptText(error));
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
      {notice && <UnreadableScriptNotice text={notice} onClose={() => setNotice(null)} />}
      <EditorScreen initialText={initialText}>
        <EditorWorkspace />
      </EditorScreen>
    </>
  );
}
