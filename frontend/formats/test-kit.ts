// Editors and document outlines for the format tests.
import { createHeadlessEditor } from "@lexical/headless";
import { $getRoot, $isLineBreakNode, $isTextNode, type LexicalEditor, type LexicalNode, type NodeKey } from "lexical";
import { ScreenplayNodes } from "../document";
import { $isDualDialogueNode } from "../document/dual-dialogue-node";
import { EditorTheme } from "../document/editor-theme";
import type { PageNode } from "../document/page-node";
import { $isScreenplayElementNode } from "../document/screenplay-element-node";
import { $page, $setPages } from "../document/test-editor";
import type { ScreenplayElementName } from "../records/element-name";
import { expect } from "vitest";
import { fountainLines, importFountain } from "./fountain-import";

/** A headless editor whose update failures are collected, as the editor's error handler logs them. */
export function editorWithErrors(): { editor: LexicalEditor; errors: Error[] } {
  const errors: Error[] = [];
  const editor = createHeadlessEditor({ nodes: [...ScreenplayNodes], theme: EditorTheme, onError: (error) => errors.push(error) });
  return { editor, errors };
}

/**
 * Fills the editor with one page of elements and returns the key of the
 * element at `insertAt` (the last one by default).
 */
export function setDocument(editor: LexicalEditor, elements: [ScreenplayElementName, string][], insertAt = elements.length - 1): NodeKey {
  let key = "";
  editor.update(
    () => {
      const page = $page(1, ...elements);
      $setPages(page);
      key = page.getChildren()[insertAt]?.getKey() ?? "";
    },
    { discrete: true },
  );
  return key;
}

/** An editor holding what a Fountain text gives, imported into one empty action; the import must not fail. */
export function importText(text: string): LexicalEditor {
  const { editor, errors } = editorWithErrors();
  const key = setDocument(editor, [["action", ""]]);
  editor.update(() => importFountain(fountainLines(text), key), { discrete: true });
  expect(errors).toEqual([]);
  return editor;
}

function describeChildren(node: LexicalNode): string {
  if (!$isScreenplayElementNode(node)) return "";
  return node
    .getChildren()
    .map((child) => {
      if ($isLineBreakNode(child)) return "<br>";
      if ($isTextNode(child)) return child.getFormat() === 0 ? child.getTextContent() : `[${child.getFormat()}:${child.getTextContent()}]`;
      return "?";
    })
    .join("");
}

/** Notes as they follow an element in an outline: " [[text]]" each. */
const notesOf = (notes: readonly { text: string }[]) => notes.map((note) => ` [[${note.text}]]`).join("");

/** The marks Fountain reads into `styles`: "{lyric}", "{#1A}", "{center}". */
function marksOf(styles: Record<string, unknown>): string {
  const marks = [
    ...(styles.lyric === true ? ["lyric"] : []),
    ...(typeof styles.sceneNumber === "string" ? [`#${styles.sceneNumber}`] : []),
    ...(styles.align === "center" ? ["center"] : []),
  ];
  return marks.length > 0 ? `{${marks.join(",")}}` : "";
}

/**
 * Every node of every page as "type:text", runs with formats shown as
 * [format:text]; with `notes`, each element's notes follow as " [[text]]";
 * with `styles`, the marks of its styles follow the type ("action{lyric}:").
 */
export function outline(editor: LexicalEditor, { notes = false, styles = false } = {}): string[] {
  return editor.getEditorState().read(() =>
    $getRoot()
      .getChildren()
      .flatMap((page) =>
        (page as PageNode).getChildren().map((node) => {
          if ($isScreenplayElementNode(node)) {
            return `${node.getElement()}${styles ? marksOf(node.getStyles()) : ""}:${describeChildren(node)}${notes ? notesOf(node.getNotes()) : ""}`;
          }
          if ($isDualDialogueNode(node)) {
            return `dual_dialogue:${node
              .getScreenplayElementsJSON()
              .map(
                (entry) =>
                  `${entry.element}${styles ? marksOf(entry.styles ?? {}) : ""}=${entry.children.map((c) => (c.type === "text" ? c.text : "<br>")).join("")}${notes ? notesOf(entry.notes ?? []) : ""}`,
              )
              .join("|")}`;
          }
          return (node as { getType(): string }).getType();
        }),
      ),
  );
}
