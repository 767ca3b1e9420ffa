// Cards that take a dragged title card: the highlight and the dropped base id.
import { useRef, useState, type DragEvent } from "react";

export const DRAG_TYPE = "text/plain";

export interface DropTarget {
  draggedOver: boolean;
  handlers: {
    onDragEnter: (event: DragEvent) => void;
    onDragLeave: (event: DragEvent) => void;
    onDragOver: (event: DragEvent) => void;
    onDrop: (event: DragEvent) => void;
  };
}

/**
 * Highlights while a drag is over the target. Enter and leave fire for each
 * child the pointer crosses, so the highlight follows a count of them: it
 * goes off only when the pointer has left the target itself.
 */
export function useDropTarget(onDropBaseId: (baseId: string) => void): DropTarget {
  const [draggedOver, highlight] = useState(false);
  const depth = useRef(0);
  return {
    draggedOver,
    handlers: {
      onDragEnter: (event) => {
        event.preventDefault();
        depth.current += 1;
        if (depth.current === 1) highlight(true);
      },
      onDragLeave: () => {
        depth.current = Math.max(0, depth.current - 1);
        if (depth.current === 0) highlight(false);
      },
      // Without this the browser refuses the drop.
      onDragOver: (event) => event.preventDefault(),
      onDrop: (event) => {
        event.preventDefault();
        depth.current = 0;
        highlight(false);
        const baseId = event.dataTransfer.getData(DRAG_TYPE);
        if (baseId) onDropBaseId(baseId);
      },
    },
  };
}
