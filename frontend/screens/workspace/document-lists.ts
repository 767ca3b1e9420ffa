// The lists the workspace keeps about the document: scene headings, elements
// with margin icons, scene locations and the cue changes for the registry.
import { $getNodeByKey, $getRoot, $isElementNode, type EditorState, type LexicalNode, type NodeKey, type NodeMutation } from "lexical";
import { $isPageNode, $isScreenplayElementNode, type ScreenplayElementNode } from "../../document";
import type { CueReport } from "../../library/characters";
import type { SceneItem } from "./widget-props";

export interface DocumentLists {
  sceneList: SceneItem[];
  /** Elements with at least one note, and custom elements. */
  nodeList: ScreenplayElementNode[];
}

/** One walk over the document in order. Blocks hold no element nodes, so pages are enough. */
export function $documentLists(): DocumentLists {
  const sceneList: SceneItem[] = [];
  const nodeList: ScreenplayElementNode[] = [];
  const visit = (node: LexicalNode) => {
    if ($isScreenplayElementNode(node)) {
      if (node.getElement() === "scene") sceneList.push({ text: node.getTextContent().toUpperCase(), key: node.getKey() });
      if (node.getNotes().length > 0 || node.getElement() === "custom") nodeList.push(node);
    } else if ($isPageNode(node) || ($isElementNode(node) && node.getParent() === null)) {
      for (const child of node.getChildren()) visit(child);
    }
  };
  visit($getRoot());
  return { sceneList, nodeList };
}

export interface CueChanges {
  cues: CueReport[];
  removals: NodeKey[];
}

/**
 * Sorts changed elements for the character registry: a cue with text now is
 * reported with its text; a node that was a cue and is no longer one, or is
 * gone, is reported for removal.
 */
export function cueChanges(mutations: ReadonlyMap<NodeKey, NodeMutation>, before: EditorState, after: EditorState): CueChanges {
  const typeBefore = new Map<NodeKey, string>();
  before.read(() => {
    for (const [key, mutation] of mutations) {
      const node = mutation === "destroyed" ? null : $getNodeByKey(key);
      if ($isScreenplayElementNode(node)) typeBefore.set(key, node.getElement());
    }
  });
  const cues: CueReport[] = [];
  const removals: NodeKey[] = [];
  after.read(() => {
    for (const [key, mutation] of mutations) {
      if (mutation === "destroyed") {
        removals.push(key);
        continue;
      }
      const node = $getNodeByKey(key);
      const text = $isScreenplayElementNode(node) ? node.getTextContent() : "";
      if ($isScreenplayElementNode(node) && node.getElement() === "character" && text !== "") cues.push({ content: text, key });
      else if (typeBefore.get(key) === "character") removals.push(key);
    }
  });
  return { cues, removals };
}

/**
 * Distinct scene locations in document order: the heading without its
 * "INT. "/"EXT. " prefix and without the time of day after " - ".
 */
export function sceneLocations(scenes: readonly SceneItem[]): string[] {
  const out: string[] = [];
  for (const { text } of scenes) {
    let rest = text.startsWith(". ", 3) ? text.slice(5) : text;
    const dash = rest.indexOf(" - ");
    if (dash >= 0) rest = rest.slice(0, dash);
    rest = rest.trim();
    if (!out.includes(rest)) out.push(rest);
  }
  return out;
}

/** Pages before the last, plus the last page's share of a full page. */
export function $pageCount(linesPerPage: number): number {
  const pages = $getRoot().getChildren().filter($isPageNode);
  if (pages.length === 0) return 0;
  return pages.length - 1 + pages[pages.length - 1].getLines() / linesPerPage;
}
