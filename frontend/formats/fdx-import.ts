// Bringing a read Final Draft script into the document after the insertion node.
import { $createLineBreakNode, $createTextNode, $getNodeByKey, type LexicalNode, type NodeKey } from "lexical";
import { buildDualDialogue, isDualDialogueRun } from "../document/dual-dialogue";
import { $createPageBreakNode } from "../document/page-break-node";
import { $createScreenplayElementNode, type ElementStyles, type ScreenplayElementNode } from "../document/screenplay-element-node";
import type { TitlePage } from "../records/script-settings";
import { readFdx, type FdxBlock, type FdxParagraph } from "./fdx-read";

function $elementOf(paragraph: FdxParagraph, noteId: () => string): ScreenplayElementNode {
  const styles = {} as ElementStyles;
  if (paragraph.sceneNumber !== undefined) styles.sceneNumber = paragraph.sceneNumber;
  if (paragraph.align !== undefined) styles.align = paragraph.align;
  const notes = paragraph.notes.map((text) => ({ id: noteId(), text }));
  const element = $createScreenplayElementNode(paragraph.element, 1, notes, styles);
  for (const child of paragraph.children) {
    element.append(child.type === "linebreak" ? $createLineBreakNode() : $createTextNode(child.text).setFormat(child.format));
  }
  return element;
}

const isEmpty = (block: FdxBlock) =>
  block.kind === "paragraph" && block.paragraph.children.length === 0 && block.paragraph.notes.length === 0;

/**
 * The nodes of the blocks. A paragraph that starts a new page gets a page
 * break before it; an empty one there only to carry the break (the last, or
 * one followed by another break) gives the break alone.
 */
export function $nodesOfBlocks(blocks: readonly FdxBlock[]): LexicalNode[] {
  let id = Date.now();
  const noteId = () => String(id++);
  const nodes: LexicalNode[] = [];
  blocks.forEach((block, at) => {
    if (block.newPage) {
      nodes.push($createPageBreakNode());
      const next = blocks[at + 1];
      if (isEmpty(block) && (next === undefined || next.newPage)) return;
    }
    if (block.kind === "paragraph") {
      nodes.push($elementOf(block.paragraph, noteId));
      return;
    }
    const elements = block.paragraphs.map((paragraph) => $elementOf(paragraph, noteId));
    // A block holds two speeches; anything else stays as plain elements.
    if (isDualDialogueRun(elements)) nodes.push(buildDualDialogue(elements));
    else nodes.push(...elements);
  });
  return nodes;
}

/**
 * Inserts a Final Draft file's script after the insertion node and gives its
 * title page. Runs inside an editor update and fails it when the text is not
 * a Final Draft script or the insertion node is gone.
 */
export function importFdx(text: string, insertionKey: NodeKey): Partial<TitlePage> | null {
  const script = readFdx(text);
  const insertion = $getNodeByKey(insertionKey);
  if (insertion === null) throw new Error(`insertion node ${insertionKey} not found`);
  if (insertion.getParent() === null) throw new Error(`insertion node ${insertionKey} has no parent`);
  const nodes = $nodesOfBlocks(script.blocks);
  let last: LexicalNode = insertion;
  for (const node of nodes) {
    last.insertAfter(node);
    last = node;
  }
  if (nodes.length > 0 && insertion.getTextContent() === "") insertion.remove();
  return script.titlePage;
}
