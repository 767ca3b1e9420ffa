// Test support for the page flow: a headless editor with pagination installed,
// a compact way to write documents, and a plain snapshot to compare against.
import { createHeadlessEditor } from "@lexical/headless";
import {
  $createLineBreakNode,
  $createTextNode,
  $getRoot,
  type LexicalEditor,
  type LexicalNode,
} from "lexical";
import {
  $createDualDialogueNode,
  $createPageBreakNode,
  $createPageNode,
  $createScreenplayElementNode,
  $isDualDialogueNode,
  $isPageBreakNode,
  $isPageNode,
  $isScreenplayElementNode,
  ScreenplayNodes,
  type NoteRecord,
  type PageNode,
} from "../document";
import { DEFAULT_SCRIPT_SETTINGS, deepCopy, type ScreenplayElementName } from "../records";
import type { FlowSettings } from "./flow-nodes";
import { registerPagination } from "./pagination";

export function flowSettings(linesPerPage = 54): FlowSettings {
  const pages = deepCopy(DEFAULT_SCRIPT_SETTINGS.pages);
  pages.linesPerPage = linesPerPage;
  return { pages, elements: deepCopy(DEFAULT_SCRIPT_SETTINGS.elements) };
}

export interface FlowEditor {
  editor: LexicalEditor;
  settings: FlowSettings;
  errors: unknown[];
  uninstall: () => void;
}

/**
 * A headless editor with the pagination transforms installed, laying out the
 * stored editor state when one is given, as opening a script does.
 */
export function flowEditor(settings: FlowSettings = flowSettings(), stored?: unknown): FlowEditor {
  const errors: unknown[] = [];
  const editor = createHeadlessEditor({
    nodes: [...ScreenplayNodes],
    onError: (error) => {
      errors.push(error);
    },
  });
  if (stored !== undefined) editor.setEditorState(editor.parseEditorState(JSON.stringify(stored)));
  const uninstall = registerPagination(editor, () => settings);
  return { editor, settings, errors, uninstall };
}

/** Element draft: type and text; "\n" in the text stands for a line-break child. */
export interface ElementDraft {
  type: ScreenplayElementName | "dual_dialogue" | "page_break";
  text?: string;
  lines?: number;
  split?: "pre" | "post";
  notes?: NoteRecord[];
}

export const el = (type: ScreenplayElementName, text = "", extra: Partial<ElementDraft> = {}): ElementDraft => ({
  type,
  text,
  ...extra,
});

export function $buildNode(draft: ElementDraft): LexicalNode {
  if (draft.type === "page_break") return $createPageBreakNode(draft.lines ?? 2);
  if (draft.type === "dual_dialogue") return $createDualDialogueNode(draft.lines ?? 5);
  const node = $createScreenplayElementNode(draft.type, draft.lines ?? 1, draft.notes ?? []);
  if (draft.split) node.setIsSplit(true).setStyle({ split: draft.split });
  const parts = (draft.text ?? "").split("\n");
  parts.forEach((part, k) => {
    if (k > 0) node.append($createLineBreakNode());
    if (part !== "") node.append($createTextNode(part));
  });
  return node;
}

/** Replaces the document with these pages of elements in one update. */
export function setDocument(editor: LexicalEditor, pages: ElementDraft[][]): void {
  editor.update(
    () => {
      const root = $getRoot();
      root.clear();
      pages.forEach((drafts, k) => {
        const page = $createPageNode(k + 1);
        for (const draft of drafts) page.append($buildNode(draft));
        root.append(page);
      });
    },
    { discrete: true },
  );
}

/** The page at a position under the root. */
export function $page(index: number): PageNode {
  const page = $getRoot().getChildAtIndex(index);
  if (!$isPageNode(page)) throw new Error(`no page at ${index}`);
  return page;
}

export function update(editor: LexicalEditor, fn: () => void): void {
  editor.update(fn, { discrete: true });
}

export interface NodeView {
  type: string;
  text: string;
  lines: number;
  split?: string;
  notes?: string[];
}

export interface PageView {
  number: number;
  lines: number;
  splitTop: boolean;
  splitBottom: boolean;
  contd: string;
  nodes: NodeView[];
}

/** The document as plain data. */
export function snapshot(editor: LexicalEditor): PageView[] {
  return editor.getEditorState().read(() =>
    $getRoot()
      .getChildren()
      .map((page) => {
        if (!$isPageNode(page)) throw new Error(`a ${page.getType()} stands under the root`);
        return {
          number: page.getNumber(),
          lines: page.getLines(),
          splitTop: page.isSplitTop(),
          splitBottom: page.isSplitBottom(),
          contd: page.getContCharacter(),
          nodes: page.getChildren().map((node): NodeView => {
            if ($isScreenplayElementNode(node)) {
              const view: NodeView = { type: node.getElement(), text: node.getTextContent(), lines: node.getLines() };
              const split = node.getStyles().split;
              if (node.isSplit() && split) view.split = split;
              if (node.getNotes().length > 0) view.notes = node.getNotes().map((n) => n.text);
              return view;
            }
            if ($isDualDialogueNode(node) || $isPageBreakNode(node)) {
              return { type: node.getType(), text: "", lines: node.getLines() };
            }
            return { type: node.getType(), text: node.getTextContent(), lines: 0 };
          }),
        };
      }),
  );
}

/** Element types per page, for compact assertions. */
export const shape = (pages: PageView[]) => pages.map((p) => p.nodes.map((n) => n.type));

/** The cue text of the speaker whose speech goes on at the top of the page: the nearest cue before its first element. */
export function $speakerAtTop(page: PageNode): string {
  const first = page.getFirstChild();
  if (!$isScreenplayElementNode(first)) return "";
  for (let node = first.getPrevNode(); node !== null; node = node.getPrevNode()) {
    if (node.getElement() === "character") return node.getTextContent();
  }
  return "";
}
