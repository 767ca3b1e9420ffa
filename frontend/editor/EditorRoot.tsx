// The editor view: loads the open script, creates the editor once and lays
// out the editor screen.
import { LexicalComposer, type InitialConfigType } from "@lexical/react/LexicalComposer";
import { useEffect, useState, type JSX, type ReactNode } from "react";
import { EditorTheme, ScreenplayNodes } from "../document";
import { useSettings } from "../screens/settings-context";
import { EditorWorkspace } from "../screens/workspace/EditorWorkspace";
import { EditorCommandsPlugin } from "./EditorCommandsPlugin";
import { EditorContent } from "./EditorContent";
import { createInitialDocument, INITIAL_DOCUMENT_TEXT, loadCurrentScript } from "./initial-document";
import { applyPageGeometry } from "./page-geometry";
import "./editor.css";

/**
 * The fixed configuration of a new editor. No namespace is given, so each
 * editor gets a fresh one, which tells pastes from other instances apart.
 */
export function editorConfig(initialText: string, locked: boolean): InitialConfigType {
  return {
    namespace: "",
    nodes: [...ScreenplayNodes],
    theme: EditorTheme,
    editable: !locked,
    editorState: initialText === INITIAL_DOCUMENT_TEXT ? createInitialDocument : initialText,
    onError: (error) => console.error(error),
  };
}

/** The editor screen around an editor created once from the initial document text. */
export function EditorScreen({ initialText, children }: { initialText: string; children?: ReactNode }): JSX.Element {
  const { s } = useSettings();
  // Taken once: a later change of `locked` takes effect in the next editor.
  const [config] = useState(() => editorConfig(initialText, s.locked === true));
  return (
    <LexicalComposer initialConfig={config}>
      <div id="editorRoot">
        <div id="editor">
          <EditorContent />
        </div>
        <EditorCommandsPlugin />
        {children}
      </div>
    </LexicalComposer>
  );
}

export function EditorRoot(): JSX.Element | null {
  const { s } = useSettings();
  const [initialText, setInitialText] = useState<string | null>(null);

  useEffect(() => {
    if (s.pages) applyPageGeometry(s.pages, s.elements);
  }, [s.pages, s.elements]);

  useEffect(() => {
    let mounted = true;
    loadCurrentScript().then(
      (text) => mounted && setInitialText(text),
      (error) => {
        console.error("Error setting default editor state:", error);
        if (mounted) setInitialText(INITIAL_DOCUMENT_TEXT);
      },
    );
    return () => {
      mounted = false;
    };
  }, []);

  if (initialText === null) return null;
  return (
    <EditorScreen initialText={initialText}>
      <EditorWorkspace />
    </EditorScreen>
  );
}
