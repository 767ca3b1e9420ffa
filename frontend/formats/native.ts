// The application's own screenplay file (.tsln): the script's layout
// settings and the document's content nodes in a compact JSON form.
import {
  $createLineBreakNode,
  $createTextNode,
  $getNodeByKey,
  $isElementNode,
  $isRootNode,
  type LexicalEditor,
  type LexicalNode,
  type NodeKey,
  type TextModeType,
} from "lexical";
import { DualDialogueNode, $isDualDialogueNode } from "../document/dual-dialogue-node";
import { cleanOutsideContent } from "../document/outside-content";
import { PageBreakNode, $isPageBreakNode } from "../document/page-break-node";
import { PageNode, $isPageNode } from "../document/page-node";
import { ScreenplayElementNode, $isScreenplayElementNode } from "../document/screenplay-element-node";
import { isPlainRecord } from "../records/deep";
import type { ScriptSettings } from "../records/script-settings";

const CONTENT_TYPES: readonly string[] = ["screenplay_element", "page_break", "dual_dialogue"];
const ALWAYS_DROPPED: readonly string[] = ["version", "indent", "direction", "mode", "detail", "lines"];

/**
 * Every object whose `type` is a content node type, depth first through all
 * keys in order. A dual dialogue's own elements stay inside it.
 */
export function collectContentNodes(value: unknown): Record<string, unknown>[] {
  const found: Record<string, unknown>[] = [];
  const visit = (item: unknown): void => {
    if (Array.isArray(item)) {
      item.forEach(visit);
      return;
    }
    if (!isPlainRecord(item)) return;
    if (typeof item.type === "string" && CONTENT_TYPES.includes(item.type)) found.push(item);
    for (const key of Object.keys(item)) {
      if (key !== "screenplayElementsJSON") visit(item[key]);
    }
  };
  visit(value);
  return found;
}

function droppedFromCompact(object: Record<string, unknown>, key: string): boolean {
  const value = object[key];
  if (ALWAYS_DROPPED.includes(key)) return true;
  if ((key === "format" || key === "style") && value === "") return true;
  if (key === "notes" && Array.isArray(value) && value.length === 0) return true;
  return key === "styles" && "element" in object && object.element !== "custom";
}

/** The compact form: framework bookkeeping, empty values and non-custom styles left out. */
export function compactNodeJSON(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(compactNodeJSON);
  if (!isPlainRecord(value)) return value;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    if (droppedFromCompact(value, key)) continue;
    Object.defineProperty(out, key, { value: compactNodeJSON(value[key]), enumerable: true, writable: true, configurable: true });
  }
  return out;
}

/** The native file's text for the editor's current document. */
export function exportNative(editor: LexicalEditor, settings: ScriptSettings): string {
  const state = editor.getEditorState().toJSON();
  const content = compactNodeJSON(collectContentNodes(state));
  const { titlePage, pages, elements } = settings;
  return JSON.stringify({ settings: { titlePage, pages, elements }, content });
}

/** Whether the model lets the parent hold the child (stray runs in a page are wrapped by the flow). */
function canHold(parent: LexicalNode, child: LexicalNode): boolean {
  const flowNode = $isScreenplayElementNode(child) || $isDualDialogueNode(child) || $isPageBreakNode(child);
  if ($isScreenplayElementNode(parent)) return !$isElementNode(child) && !flowNode;
  if ($isPageNode(parent)) return !$isPageNode(child);
  if ($isRootNode(parent)) return true;
  return false;
}

const TEXT_MODES: readonly TextModeType[] = ["normal", "token", "segmented"];

function integerOr(value: unknown, fallback: number): number {
  return Number.isInteger(value) ? (value as number) : fallback;
}

function $nodeOfEntry(entry: Record<string, unknown>): LexicalNode | null {
  switch (entry.type) {
    case "page":
      return PageNode.importJSON(entry);
    case "screenplay_element":
      return ScreenplayElementNode.importJSON(entry);
    case "dual_dialogue":
      return DualDialogueNode.importJSON(entry);
    case "page_break":
      return PageBreakNode.importJSON(entry);
    case "text":
      return $createTextNode(typeof entry.text === "string" ? entry.text : "")
        .setFormat(integerOr(entry.format, 0))
        .setStyle(typeof entry.style === "string" ? entry.style : "")
        .setMode(TEXT_MODES.includes(entry.mode as TextModeType) ? (entry.mode as TextModeType) : "normal")
        .setDetail(integerOr(entry.detail, 0));
    case "linebreak":
      return $createLineBreakNode();
    default:
      return null;
  }
}

/**
 * The node one entry describes, with its children rebuilt the same way, or
 * null for an entry the model does not know. Children the node cannot hold
 * are left out. Runs inside an editor update.
 */
export function nodeFromJSON(entry: unknown): LexicalNode | null {
  if (!isPlainRecord(entry) || entry.type === undefined) return null;
  const node = $nodeOfEntry(entry);
  if (node === null) return null;
  if ($isElementNode(node) && Array.isArray(entry.children)) {
    for (const childEntry of entry.children) {
      for (const child of liftedPage(node, nodeFromJSON(childEntry))) node.append(child);
    }
  }
  return node;
}

/**
 * What of a read node the parent may hold. Files of other tools and older
 * builds keep their pages: a page the parent cannot hold gives its children
 * in its place, as the page flow does for pasted pages.
 */
function liftedPage(parent: LexicalNode, node: LexicalNode | null): LexicalNode[] {
  if (node === null) return [];
  if (canHold(parent, node)) return [node];
  return $isPageNode(node) ? node.getChildren().filter((child) => canHold(parent, child)) : [];
}

/**
 * Inserts a native file's content after the insertion node; the stored
 * settings are not applied. Runs inside an editor update and fails it when
 * the text is not a native file or the insertion node is gone.
 */
export function importNative(text: string, insertionKey: NodeKey): void {
  const file: unknown = JSON.parse(text);
  if (!isPlainRecord(file) || !Array.isArray(file.content)) throw new Error("not a screenplay file: no content list");
  const insertion = $getNodeByKey(insertionKey);
  if (insertion === null) throw new Error(`insertion node ${insertionKey} not found`);
  const parent = insertion.getParent();
  if (parent === null) throw new Error(`insertion node ${insertionKey} has no parent`);

  const nodes: LexicalNode[] = [];
  // One push per node: a page entry of other tools may hold more children
  // than an argument list can.
  for (const entry of cleanOutsideContent(file.content)) {
    for (const node of liftedPage(parent, nodeFromJSON(entry))) nodes.push(node);
  }
  let last: LexicalNode = insertion;
  for (const node of nodes) {
    last.insertAfter(node);
    last = node;
  }
  if (nodes.length > 0 && insertion.getTextContent() === "") insertion.remove();
}
