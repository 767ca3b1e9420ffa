// The script's scene headings: numbered, the current one marked, a click to
// jump there and drag and drop to move whole scenes.
import type { NodeKey } from "lexical";
import { useEffect, useRef, useState, type DragEvent, type JSX } from "react";
import { REORDER_SCENE, SCROLL_TO_NODE } from "../../editor/commands";
import { $activeSceneKey, sceneItemText } from "./scene-list";
import type { SceneItem, ScenesWidgetProps } from "../workspace/widget-props";
import "./side-widgets.css";

interface DragState {
  dragged: NodeKey | null;
  target: NodeKey | null;
  before: boolean;
}

const NO_DRAG: DragState = { dragged: null, target: null, before: true };

/** The list with the dragged item moved next to the target. */
function moveNextTo(items: readonly SceneItem[], dragged: NodeKey, target: NodeKey, before: boolean): SceneItem[] {
  const moving = items.find((item) => item.key === dragged);
  if (!moving) return [...items];
  const rest = items.filter((item) => item.key !== dragged);
  const at = rest.findIndex((item) => item.key === target);
  if (at < 0) return [...items];
  rest.splice(before ? at : at + 1, 0, moving);
  return rest;
}

export function ScenesWidget({ editor, sceneList, activeNode, locked }: ScenesWidgetProps): JSX.Element {
  const [activeScene, setActiveScene] = useState<NodeKey | null>(null);
  // The order shown while a drag is under way; null shows the list as handed over.
  const [order, setOrder] = useState<SceneItem[] | null>(null);
  const [dragged, setDragged] = useState<NodeKey | null>(null);
  const drag = useRef<DragState>({ ...NO_DRAG });

  useEffect(() => {
    const key = activeNode ? activeNode.getKey() : null;
    setActiveScene(key === null ? null : editor.getEditorState().read(() => $activeSceneKey(key)));
  }, [editor, activeNode, sceneList]);

  // A new list from the workspace is the document's own order.
  useEffect(() => setOrder(null), [sceneList]);

  const numbers = new Map(sceneList.map((item, index) => [item.key, index + 1]));
  const shown = order ?? sceneList;

  const onDragStart = (event: DragEvent<HTMLLIElement>, item: SceneItem) => {
    event.dataTransfer.effectAllowed = "move";
    event.dataTransfer.setData("text/plain", item.text);
    drag.current = { ...NO_DRAG, dragged: item.key };
    setDragged(item.key);
  };

  const onDragOver = (event: DragEvent<HTMLLIElement>, item: SceneItem) => {
    event.preventDefault();
    const state = drag.current;
    if (state.dragged === null || item.key === state.dragged) return;
    const box = event.currentTarget.getBoundingClientRect();
    const before = !(event.clientY > box.top + box.height / 2);
    state.target = item.key;
    state.before = before;
    setOrder((current) => moveNextTo(current ?? sceneList, state.dragged!, item.key, before));
  };

  const onDragEnd = () => {
    const { dragged: key1, target: key2, before } = drag.current;
    drag.current = { ...NO_DRAG };
    setDragged(null);
    if (key1 !== null && key2 !== null && key1 !== key2) {
      editor.dispatchCommand(REORDER_SCENE, { key1, key2, isBefore: before });
    } else {
      setOrder(null);
    }
  };

  return (
    <ol id="scenes">
      {shown.map((item) => {
        const classes = [item.key === activeScene ? "active" : "", item.key === dragged ? "dragged" : ""].filter(Boolean).join(" ");
        return (
          <li
            key={item.key}
            className={classes || undefined}
            draggable={!locked}
            onClick={() => editor.dispatchCommand(SCROLL_TO_NODE, item.key)}
            onDragStart={locked ? undefined : (event) => onDragStart(event, item)}
            onDragOver={(event) => onDragOver(event, item)}
            onDragEnd={locked ? undefined : onDragEnd}
          >
            {sceneItemText(numbers.get(item.key) ?? 0, item.text)}
          </li>
        );
      })}
    </ol>
  );
}
