// The document as a writer's paragraphs: the pieces the page flow cut over
// pages joined again, a dual dialogue whole where it begins, page breaks in
// place. What a file format writes, apart from where the pages fall.
import { $getRoot, $isElementNode, $isLineBreakNode, $isTextNode, type LexicalNode } from "lexical";
import { $isDualDialogueNode } from "../document/dual-dialogue-node";
import { $isPageBreakNode } from "../document/page-break-node";
import { $isScreenplayElementNode, type ElementStyles, type NoteRecord } from "../document/screenplay-element-node";
import { continuesDualDialogue, wholeDualEntries } from "../layout/dual-split";
import { isPlainRecord } from "../records/deep";
import { readElementName, type ScreenplayElementName } from "../records/element-name";

/** A child of a paragraph: a text run or a line break. */
export type ScriptChild = { type: "text"; text: string; format: number } | { type: "linebreak" };

export interface ScriptParagraph {
  element: ScreenplayElementName;
  children: ScriptChild[];
  notes: NoteRecord[];
  styles: ElementStyles;
}

export type ScriptBlock =
  | { kind: "paragraph"; paragraph: ScriptParagraph }
  | { kind: "dual"; paragraphs: ScriptParagraph[] }
  | { kind: "page_break" };

function childrenOfNode(node: LexicalNode): ScriptChild[] {
  if (!$isElementNode(node)) return [];
  const out: ScriptChild[] = [];
  for (const child of node.getChildren()) {
    if ($isLineBreakNode(child)) out.push({ type: "linebreak" });
    else if ($isTextNode(child)) out.push({ type: "text", text: child.getTextContent(), format: child.getFormat() });
  }
  return out;
}

/** Children of an element kept as JSON inside a dual dialogue block. */
export function childrenOfJSON(children: unknown): ScriptChild[] {
  if (!Array.isArray(children)) return [];
  const out: ScriptChild[] = [];
  for (const child of children) {
    if (!isPlainRecord(child)) continue;
    if (child.type === "linebreak") out.push({ type: "linebreak" });
    else out.push({ type: "text", text: typeof child.text === "string" ? child.text : "", format: Number(child.format) | 0 });
  }
  return out;
}

export function textOfChildren(children: readonly ScriptChild[]): string {
  return children.map((child) => (child.type === "linebreak" ? "\n" : child.text)).join("");
}

/** The document in the active editor state as paragraphs, in order. */
export function $scriptBlocks(): ScriptBlock[] {
  const blocks: ScriptBlock[] = [];
  // The paragraph being gathered: the halves of a speech split over two
  // pages, and the pieces of an element taller than a page, become one. A
  // speech right after a dual dialogue goes on the block's last speech.
  let open: ScriptParagraph | null = null;
  // Whether the open paragraph is a dual dialogue's, listed with its block.
  let openInBlock = false;
  const flush = () => {
    if (open !== null && !openInBlock) blocks.push({ kind: "paragraph", paragraph: open });
    open = null;
    openInBlock = false;
  };
  const visit = (node: LexicalNode): void => {
    if ($isScreenplayElementNode(node)) {
      const element = node.getElement();
      const styles = node.getStyles();
      const children = childrenOfNode(node);
      const continues = open !== null && open.element === element && (element === "dialogue" || styles.split === "post");
      if (continues && open !== null) {
        if (styles.breakBefore === true) open.children.push({ type: "linebreak" });
        open.children.push(...children);
        open.notes.push(...node.getNotes());
      } else {
        flush();
        open = { element, children, notes: [...node.getNotes()], styles: { ...styles } };
      }
    } else if ($isDualDialogueNode(node)) {
      flush();
      if (continuesDualDialogue(node)) return;
      const paragraphs = wholeDualEntries(node).map(
        (json): ScriptParagraph => ({
          element: readElementName(json.element),
          children: childrenOfJSON(json.children),
          notes: Array.isArray(json.notes) ? json.notes.filter(isPlainRecord).map((note) => ({ ...note }) as NoteRecord) : [],
          styles: isPlainRecord(json.styles) ? { ...json.styles } : { topMargin: 0 },
        }),
      );
      blocks.push({ kind: "dual", paragraphs });
      const last = paragraphs[paragraphs.length - 1];
      if (last?.element === "dialogue") {
        open = last;
        openInBlock = true;
      }
    } else if ($isPageBreakNode(node)) {
      flush();
      blocks.push({ kind: "page_break" });
    } else if ($isElementNode(node)) {
      for (const child of node.getChildren()) visit(child);
    }
  };
  visit($getRoot());
  flush();
  return blocks;
}
