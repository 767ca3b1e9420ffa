// What the frontend benchmarks share: a headless editor of the screenplay
// model, and the generated 120-page script laid out by the page flow in one.
import { createHeadlessEditor } from "@lexical/headless";
import { $getRoot, type LexicalEditor } from "lexical";
import { ScreenplayNodes } from "../../frontend/document";
import { $createPageNode } from "../../frontend/document/page-node";
import { $createScreenplayElementNode } from "../../frontend/document/screenplay-element-node";
import { EditorTheme } from "../../frontend/document/editor-theme";
import { registerPagination } from "../../frontend/layout/pagination";
import type { ScriptSettings } from "../../frontend/records/script-settings";
import { featureScriptJSON } from "../../frontend/tests/fixtures/feature-script";

export function newBenchEditor(): LexicalEditor {
  return createHeadlessEditor({
    nodes: [...ScreenplayNodes],
    theme: EditorTheme,
    onError: (error) => {
      throw error;
    },
  });
}

/** Installs the page flow on the editor under the settings' geometry and lets it lay the document out. */
export function layOut(editor: LexicalEditor, settings: ScriptSettings): LexicalEditor {
  registerPagination(editor, () => ({ pages: settings.pages, elements: settings.elements }));
  editor.update(() => {}, { discrete: true });
  return editor;
}

/** The generated 120-page script as the editor holds it. */
export function featureScriptEditor(settings: ScriptSettings): LexicalEditor {
  const editor = newBenchEditor();
  editor.setEditorState(editor.parseEditorState(JSON.stringify(featureScriptJSON())));
  return layOut(editor, settings);
}

/** The editor emptied to one page with one empty element, and that element's key. */
export function emptyDocument(editor: LexicalEditor = newBenchEditor()): { editor: LexicalEditor; key: string } {
  let key = "";
  editor.update(
    () => {
      const element = $createScreenplayElementNode("action");
      $getRoot().clear().append($createPageNode(1).append(element));
      key = element.getKey();
    },
    { discrete: true },
  );
  return { editor, key };
}
