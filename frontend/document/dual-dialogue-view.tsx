// The two columns of a dual dialogue, and the measure that tells the page
// flow how many lines the block takes.
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { $getNodeByKey, type NodeKey } from "lexical";
import { useLayoutEffect, useMemo, useRef, useState, type JSX } from "react";
import { isPlainRecord } from "../records/deep";
import { useBlockSelection } from "./block-selection";
import { piecesFromHtml, piecesFromJSON, piecesHtml } from "./display-html";
import { endsWithMore, shownEntry } from "./dual-marks";
import type { DisplayEntry, SerializedScreenplayElement } from "./editor-state-json";

export interface DualColumns {
  left: DisplayEntry[];
  right: DisplayEntry[];
}

/**
 * What the view shows, always as HTML it made itself: from the speech
 * elements' JSON when the block has them, else from the stored display HTML
 * read for its runs only.
 */
export function displayEntries(screenplayElements: readonly DisplayEntry[], screenplayElementsJSON: readonly unknown[]): DisplayEntry[] {
  if (screenplayElementsJSON.length > 0) {
    const entries = screenplayElementsJSON.filter(isPlainRecord) as unknown as SerializedScreenplayElement[];
    return entries.flatMap((json, index) => {
      const entry = { element: String(json.element), html: piecesHtml(piecesFromJSON(shownEntry(json).children)) };
      // A column cut at a page end: "(MORE)" under its last entry.
      const next = entries[index + 1];
      const columnEnds = next === undefined || next.element === "character";
      return columnEnds && endsWithMore([json]) ? [entry, { element: "more", html: "(MORE)" }] : [entry];
    });
  }
  return screenplayElements.map((entry) => ({ element: String(entry.element), html: piecesHtml(piecesFromHtml(entry.html)) }));
}

/** The left column runs up to the second cue; the right one holds the rest. */
export function splitColumns(entries: readonly DisplayEntry[]): DualColumns {
  let second = entries.findIndex((entry, index) => index > 0 && entry.element === "character");
  if (second < 0) second = entries.length;
  return { left: entries.slice(0, second), right: entries.slice(second) };
}

/** Lines of a drawn block: its height in lines of its font size, rounded up. */
export function measuredLines(height: number, fontSize: number): number {
  if (!(fontSize > 0) || !(height > 0)) return 0;
  return Math.ceil(height / fontSize);
}

interface LineCountedBlock {
  getLines(): number;
  setLines(lines: number): unknown;
}

function Column({ entries }: { entries: DisplayEntry[] }): JSX.Element {
  return (
    <div className="dual_col">
      {entries.map((entry, index) => (
        <div key={index} className={`dual_${entry.element}`} dangerouslySetInnerHTML={{ __html: entry.html }} />
      ))}
    </div>
  );
}

export function DualDialogueView({
  nodeKey,
  screenplayElements,
  screenplayElementsJSON,
}: {
  nodeKey: NodeKey;
  screenplayElements: readonly DisplayEntry[];
  screenplayElementsJSON: readonly unknown[];
}): JSX.Element {
  const [editor] = useLexicalComposerContext();
  useBlockSelection(nodeKey);
  const entries = useMemo(() => displayEntries(screenplayElements, screenplayElementsJSON), [screenplayElements, screenplayElementsJSON]);
  // A list of fewer than four entries keeps what the columns showed before.
  const [columns, setColumns] = useState<DualColumns>(() => (entries.length >= 4 ? splitColumns(entries) : { left: [], right: [] }));
  const [shownEntries, setShownEntries] = useState(entries);
  if (shownEntries !== entries) {
    setShownEntries(entries);
    if (entries.length >= 4) setColumns(splitColumns(entries));
  }

  const container = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const dom = container.current;
    if (!dom) return;
    const lines = measuredLines(dom.getBoundingClientRect().height, parseFloat(getComputedStyle(dom).fontSize));
    if (lines === 0) return;
    editor.update(() => {
      const node = $getNodeByKey(nodeKey) as (LineCountedBlock & ReturnType<typeof $getNodeByKey>) | null;
      if (node === null || node.getType() !== "dual_dialogue" || node.getLines() === lines) return;
      node.setLines(lines);
      // The page flow places the block again from its page.
      node.getParent()?.markDirty();
    });
  }, [editor, nodeKey, columns]);

  return (
    <div className="dual_container" ref={container}>
      <Column entries={columns.left} />
      <Column entries={columns.right} />
    </div>
  );
}
