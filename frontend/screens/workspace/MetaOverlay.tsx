// Margin icons (notes, custom elements, page breaks) and scene numbers laid
// over the page column. Positions are measured when the lists change only.
import { $getNodeByKey, $getRoot, type LexicalEditor, type NodeKey } from "lexical";
import { useLayoutEffect, useRef, useState, type JSX } from "react";
import { $isPageBreakNode, $isPageNode, $isScreenplayElementNode, type ScreenplayElementNode } from "../../document";
import { ThemeTables } from "../../records/theme-tables";
import type { OpenScriptSettings } from "../settings-context";
import { PageBreakIcon } from "./ElementBar";
import { NOTES_ICON } from "./widget-rows";
import type { SceneItem } from "./widget-props";

export interface MetaOverlayProps {
  editor: LexicalEditor;
  nodeList: ScreenplayElementNode[];
  sceneList: SceneItem[];
  s: OpenScriptSettings;
}

type MarginIcon = "notes" | "custom" | "page_break";

interface MarginMark {
  key: NodeKey;
  top: number;
  icons: MarginIcon[];
}

interface SceneNumber {
  key: NodeKey;
  top: number;
  number: string;
}

const CustomIcon = ThemeTables.elementIcons.find((row) => row.name === "custom")!.icon;
const ICONS = { notes: NOTES_ICON, custom: CustomIcon, page_break: PageBreakIcon };

function topOf(editor: LexicalEditor, key: NodeKey, origin: number): number | null {
  const element = editor.getElementByKey(key);
  return element ? element.getBoundingClientRect().top - origin : null;
}

function $pageBreakKeys(): NodeKey[] {
  const keys: NodeKey[] = [];
  for (const page of $getRoot().getChildren()) {
    if (!$isPageNode(page)) continue;
    for (const child of page.getChildren()) if ($isPageBreakNode(child)) keys.push(child.getKey());
  }
  return keys;
}

/** A heading's own number, as the writer gave it, wins over its place in the count. */
export function $sceneNumber(key: NodeKey, counted: number): string {
  const node = $getNodeByKey(key);
  const own = $isScreenplayElementNode(node) ? node.getStyles().sceneNumber : undefined;
  return typeof own === "string" && own !== "" ? own : String(counted);
}

export function marginMarks(editor: LexicalEditor, nodeList: readonly ScreenplayElementNode[], origin: number): MarginMark[] {
  return editor.getEditorState().read(() => $marginMarks(editor, nodeList, origin));
}

function $marginMarks(editor: LexicalEditor, nodeList: readonly ScreenplayElementNode[], origin: number): MarginMark[] {
  const marks: MarginMark[] = [];
  for (const listed of nodeList) {
    const node = $getNodeByKey(listed.getKey());
    if (!$isScreenplayElementNode(node)) continue;
    const top = topOf(editor, node.getKey(), origin);
    if (top === null) continue;
    const icons: MarginIcon[] = [];
    if (node.getNotes().length > 0) icons.push("notes");
    if (node.getElement() === "custom") icons.push("custom");
    marks.push({ key: node.getKey(), top, icons });
  }
  for (const key of $pageBreakKeys()) {
    const top = topOf(editor, key, origin);
    if (top !== null) marks.push({ key, top, icons: ["page_break"] });
  }
  return marks;
}

export function MetaOverlay({ editor, nodeList, sceneList, s }: MetaOverlayProps): JSX.Element {
  const container = useRef<HTMLDivElement>(null);
  const numbersBox = useRef<HTMLDivElement>(null);
  const [marks, setMarks] = useState<MarginMark[]>([]);
  const [numbers, setNumbers] = useState<SceneNumber[]>([]);
  const showNumbers = s.showSceneNumbers === true;

  useLayoutEffect(() => {
    const origin = container.current?.getBoundingClientRect().top ?? 0;
    setMarks(marginMarks(editor, nodeList, origin));
  }, [editor, nodeList]);

  useLayoutEffect(() => {
    if (!showNumbers) {
      setNumbers([]);
      return;
    }
    const origin = numbersBox.current?.getBoundingClientRect().top ?? 0;
    const shown: SceneNumber[] = [];
    editor.getEditorState().read(() =>
      sceneList.forEach(({ key }, index) => {
        const top = topOf(editor, key, origin);
        if (top !== null) shown.push({ key, top, number: $sceneNumber(key, index + 1) });
      }),
    );
    setNumbers(shown);
  }, [editor, sceneList, showNumbers]);

  return (
    <div id="metaContainer" ref={container}>
      <div id="iconContainer">
        {marks.map(({ key, top, icons }) => (
          <div key={key} className="meta" style={{ top }}>
            {icons.map((name) => {
              const Icon = ICONS[name];
              return <Icon key={name} size="1em" />;
            })}
          </div>
        ))}
      </div>
      <div id="sceneNumberContainer" ref={numbersBox}>
        {numbers.map(({ key, top, number }) => (
          <div key={key} className="sceneNumber" style={{ top }}>
            <span className="left">{number}</span>
            <span className="right">{number}</span>
          </div>
        ))}
      </div>
    </div>
  );
}
