// The editable surface: the title page, then the document's pages.
import { ContentEditable } from "@lexical/react/LexicalContentEditable";
import { LexicalErrorBoundary } from "@lexical/react/LexicalErrorBoundary";
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { RichTextPlugin } from "@lexical/react/LexicalRichTextPlugin";
import { useEffect, useState, type JSX } from "react";
import { ImportExportPlugin } from "../formats/ImportExportPlugin";
import { PaginationPlugin } from "../layout/PaginationPlugin";
import { useSettings } from "../screens/settings-context";
import { CharacterRenamePlugin, NotesPlugin, PastePlugin, SceneNavigationPlugin } from "./editing-plugins";
import { TitlePageView } from "./TitlePageView";
import { OpeningPlugin } from "./open-in-parts";
import { createUndoHistory, registerUndoHistory, type UndoHistory } from "./undo-history";
import type { SerializedPage } from "../document/editor-state-json";

const NO_PAGES: readonly SerializedPage[] = [];

function HistoryPlugin({ history }: { history: UndoHistory }): null {
  const [editor] = useLexicalComposerContext();
  useEffect(() => registerUndoHistory(editor, history), [editor, history]);
  return null;
}

/** `rest`: the pages of a long script still to come after the ones the editor opened with. */
export function EditorContent({ rest = NO_PAGES }: { rest?: readonly SerializedPage[] }): JSX.Element {
  const { s } = useSettings();
  const [history] = useState(createUndoHistory);
  return (
    <>
      {/* Ahead of the editable surface: see PaginationPlugin. */}
      <PaginationPlugin pages={s.pages} elements={s.elements} />
      <TitlePageView />
      <RichTextPlugin contentEditable={<ContentEditable id="contentEditable" />} ErrorBoundary={LexicalErrorBoundary} />
      <HistoryPlugin history={history} />
      <PastePlugin />
      <NotesPlugin />
      <SceneNavigationPlugin />
      <CharacterRenamePlugin />
      <ImportExportPlugin />
      <OpeningPlugin rest={rest} history={history} />
    </>
  );
}
