// Test support: the editor screen mounted in jsdom with a given document and
// settings, and short ways to write documents and selections.
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { act, render } from "@testing-library/react";
import {
  $createNodeSelection,
  $createRangeSelection,
  $getNodeByKey,
  $getRoot,
  $getSelection,
  $isNodeSelection,
  $isRangeSelection,
  $isTextNode,
  $setSelection,
  type LexicalCommand,
  type LexicalEditor,
  type LexicalNode,
  type NodeKey,
} from "lexical";
import { vi } from "vitest";
import { $isPageNode, $isScreenplayElementNode, type PageNode } from "../document";
import { newScriptSettings, type ScriptSettings } from "../records/script-settings";
import { DEFAULT_SETTINGS_CONTEXT, SettingsContext, type SettingsContextValue } from "../screens/settings-context";
import { EditorScreen } from "./EditorRoot";
import { INITIAL_DOCUMENT_TEXT, type InitialDocument } from "./initial-document";

// jsdom draws nothing, but the editor asks where the caret is to scroll it into view.
if (typeof Range !== "undefined" && !Range.prototype.getBoundingClientRect) {
  Range.prototype.getBoundingClientRect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON: () => ({}) }) as DOMRect;
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
}

/**
 * jsdom's typed arrays are not the test realm's, and the fake host accepts
 * only the latter: encode into the test realm's arrays while a test writes
 * files. Undo with vi.unstubAllGlobals().
 */
export function stubTextEncoder(): void {
  const encoder = new TextEncoder();
  vi.stubGlobal(
    "TextEncoder",
    class {
      encode(text: string): Uint8Array {
        return new Uint8Array(encoder.encode(text));
      }
    },
  );
}

export interface MountedEditor {
  editor: LexicalEditor;
  container: HTMLElement;
  updateS: ReturnType<typeof vi.fn>;
}

/** The editor screen on the given settings, started from the initial document. */
export async function mountEditor(settings: ScriptSettings = newScriptSettings(), initialText: InitialDocument = INITIAL_DOCUMENT_TEXT): Promise<MountedEditor> {
  let editor: LexicalEditor | null = null;
  function Capture() {
    [editor] = useLexicalComposerContext();
    return null;
  }
  const updateS = vi.fn();
  const value: SettingsContextValue = { ...DEFAULT_SETTINGS_CONTEXT, s: settings, updateS };
  const { container } = render(
    <SettingsContext.Provider value={value}>
      <EditorScreen initialText={initialText}>
        <Capture />
      </EditorScreen>
    </SettingsContext.Provider>,
  );
  await act(async () => {});
  return { editor: editor!, container, updateS };
}

export function edit(editor: LexicalEditor, fn: () => void): void {
  act(() => editor.update(fn, { discrete: true }));
}

export function read<T>(editor: LexicalEditor, fn: () => T): T {
  return editor.getEditorState().read(fn);
}

/** Dispatches the command and commits its update before returning. */
export function dispatch<T>(editor: LexicalEditor, command: LexicalCommand<T>, payload: T): boolean {
  let handled = false;
  act(() => {
    editor.update(
      () => {
        handled = editor.dispatchCommand(command, payload);
      },
      { discrete: true },
    );
  });
  return handled;
}

/** Every page as a list of "type:text" entries. */
export function outline(editor: LexicalEditor): string[][] {
  return read(editor, () =>
    $getRoot()
      .getChildren()
      .map((page) =>
        (page as PageNode).getChildren().map((child) => {
          const type = $isScreenplayElementNode(child) ? child.getElement() : child.getType();
          return `${type}:${child.getTextContent()}`;
        }),
      ),
  );
}

/** The node at [page, child] of the document (both counted from 0). */
export function $nodeAt(page: number, child: number): LexicalNode {
  const pageNode = $getRoot().getChildAtIndex(page);
  if (!$isPageNode(pageNode)) throw new Error(`no page ${page}`);
  const node = pageNode.getChildAtIndex(child);
  if (node === null) throw new Error(`no child ${child} on page ${page}`);
  return node;
}

export function keyAt(editor: LexicalEditor, page: number, child: number): NodeKey {
  return read(editor, () => $nodeAt(page, child).getKey());
}

/** A range from (node, offset) to (node, offset); element nodes are entered at their first text run. */
export function $selectRange(anchor: [LexicalNode, number], focus: [LexicalNode, number] = anchor): void {
  const point = ([node, offset]: [LexicalNode, number]): [string, number, "text" | "element"] => {
    const run = $isTextNode(node) ? node : $isScreenplayElementNode(node) ? node.getFirstChild() : null;
    return $isTextNode(run) ? [run.getKey(), offset, "text"] : [node.getKey(), offset, "element"];
  };
  const selection = $createRangeSelection();
  selection.anchor.set(...point(anchor));
  selection.focus.set(...point(focus));
  $setSelection(selection);
}

export function $selectNodes(...nodes: LexicalNode[]): void {
  const selection = $createNodeSelection();
  for (const node of nodes) selection.add(node.getKey());
  $setSelection(selection);
}

/** Where the caret is: the element's "type:text" and the offset, or the selected nodes. */
export function caret(editor: LexicalEditor): string {
  return read(editor, () => {
    const selection = $getSelection();
    if ($isNodeSelection(selection)) return `nodes ${selection.getNodes().map((node) => node.getType()).join(",")}`;
    if (!$isRangeSelection(selection)) return "none";
    const node = selection.focus.getNode();
    const element = $isScreenplayElementNode(node) ? node : node.getParents().find($isScreenplayElementNode);
    return element ? `${element.getElement()}:${element.getTextContent()}@${selection.focus.offset}` : "elsewhere";
  });
}

export function $byKey(key: NodeKey): LexicalNode {
  const node = $getNodeByKey(key);
  if (node === null) throw new Error(`no node ${key}`);
  return node;
}
