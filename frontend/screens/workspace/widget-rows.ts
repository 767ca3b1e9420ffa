// The rows of the right panel, top to bottom, and when their content is mounted.
import type { TablerIcon } from "@tabler/icons-react";
import IconFileImport from "@tabler/icons-react/icons/IconFileImport";
import IconMovie from "@tabler/icons-react/icons/IconMovie";
import IconNotebook from "@tabler/icons-react/icons/IconNotebook";
import IconSearch from "@tabler/icons-react/icons/IconSearch";
import IconTarget from "@tabler/icons-react/icons/IconTarget";
import IconTypography from "@tabler/icons-react/icons/IconTypography";
import IconUsers from "@tabler/icons-react/icons/IconUsers";
import { useEffect, useRef, useState } from "react";
import type { WidgetStatus } from "../../records/script-settings";

export type RowSize = "short" | "mid" | "midtall" | "tall";

export interface WidgetRow {
  id: string;
  size: RowSize;
  title: string;
  flag: keyof WidgetStatus;
  icon: TablerIcon;
}

export const WIDGET_ROWS: readonly WidgetRow[] = Object.freeze([
  { id: "text-formats", size: "short", title: "Formatting", flag: "formatting", icon: IconTypography },
  { id: "notes-menu", size: "tall", title: "Notebook", flag: "notes", icon: IconNotebook },
  { id: "character-menu", size: "tall", title: "Characters", flag: "characters", icon: IconUsers },
  { id: "scene-menu", size: "tall", title: "Scenes", flag: "scenes", icon: IconMovie },
  { id: "word-tool", size: "mid", title: "Find & Replace", flag: "findReplace", icon: IconSearch },
  { id: "export-menu", size: "midtall", title: "Import & Export", flag: "importExport", icon: IconFileImport },
  { id: "goals-menu", size: "midtall", title: "Daily Goals", flag: "goals", icon: IconTarget },
]);

/** A closing row keeps its content through its height transition. */
/** The notebook's icon also marks elements with notes in the margin. */
export const NOTES_ICON: TablerIcon = IconNotebook;

export const ROW_UNMOUNT_MS = 500;

/**
 * Which rows have their content mounted: a copy of the stored flags taken
 * 500 ms after their last change; `mountNow` mounts an opening row at once.
 */
export function useMountedWidgets(status: WidgetStatus): [WidgetStatus, (flag: keyof WidgetStatus) => void] {
  const [mounted, setMounted] = useState<WidgetStatus>(() => ({ ...status }));
  const latest = useRef(status);
  latest.current = status;
  useEffect(() => {
    const timer = setTimeout(() => setMounted({ ...latest.current }), ROW_UNMOUNT_MS);
    return () => clearTimeout(timer);
  }, [status]);
  const mountNow = (flag: keyof WidgetStatus) => setMounted((current) => (current[flag] ? current : { ...current, [flag]: true }));
  return [mounted, mountNow];
}
