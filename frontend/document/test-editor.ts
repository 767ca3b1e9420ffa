// A headless editor with the document's node classes, for tests.
import { createHeadlessEditor } from "@lexical/headless";
import { $createTextNode, $getRoot, type LexicalEditor } from "lexical";
import type { ScreenplayElementName } from "../records/element-name";
import { EditorTheme } from "./editor-theme";
import { ScreenplayNodes } from "./index";
import { $createPageNode, type PageNode } from "./page-node";
import { $createScreenplayElementNode, type ScreenplayElementNode } from "./screenplay-element-node";

export function newTestEditor(): LexicalEditor {
  return createHeadlessEditor({
    nodes: [...ScreenplayNodes],
    theme: EditorTheme,
    onError: (error) => {
      throw error;
    },
  });
}

export function update(editor: LexicalEditor, fn: () => void): void {
  editor.update(fn, { discrete: true });
}

export function read<T>(editor: LexicalEditor, fn: () => T): T {
  return editor.getEditorState().read(fn);
}

/** A page of elements given as [type, text] pairs. */
export function $page(number: number, ...elements: [ScreenplayElementName, string][]): PageNode {
  const page = $createPageNode(number);
  for (const [type, text] of elements) page.append($element(type, text));
  return page;
}

export function $element(type: ScreenplayElementName, text: string): ScreenplayElementNode {
  const element = $createScreenplayElementNode(type);
  if (text !== "") element.append($createTextNode(text));
  return element;
}

/** Replaces the document with the given pages. */
export function $setPages(...pages: PageNode[]): void {
  $getRoot().clear().append(...pages);
}

/** Types and texts of every element, page by page. */
export function $outline(): string[][] {
  return $getRoot()
    .getChildren()
    .map((page) =>
      (page as PageNode).getChildren().map((child) => {
        const type = (child as ScreenplayElementNode).getElement();
        return `${type}:${child.getTextContent()}`;
      }),
    );
}
