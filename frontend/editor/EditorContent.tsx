// The editable surface: the title page, then the document's pages.
import { ContentEditable } from "@lexical/react/LexicalContentEditable";
import { LexicalErrorBoundary } from "@lexical/react/LexicalErrorBoundary";
import { HistoryPlugin } from "@lexical/react/LexicalHistoryPlugin";
import { RichTextPlugin } from "@lexical/react/LexicalRichTextPlugin";
import type { JSX } from "react";
import { ImportExportPlugin } from "../formats/ImportExportPlugin";
import { PaginationPlugin } from "../layout/PaginationPlugin";
import { useSettings } from "../screens/settings-context";
import { CharacterRenamePlugin, NotesPlugin, PastePlugin, SceneNavigationPlugin } from "./editing-plugins";
import { TitlePageView } from "./TitlePageView";

export function EditorContent(): JSX.Element {
  const { s } = useSettings();
  return (
    <>
      <TitlePageView />
      <RichTextPlugin contentEditable={<ContentEditable id="contentEditable" />} ErrorBoundary={LexicalErrorBoundary} />
      <HistoryPlugin />
      <PaginationPlugin pages={s.pages} elements={s.elements} />
      <PastePlugin />
      <NotesPlugin />
      <SceneNavigationPlugin />
      <CharacterRenamePlugin />
      <ImportExportPlugin />
    </>
  );
}
