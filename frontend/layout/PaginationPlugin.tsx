import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { useLayoutEffect } from "react";
import { DEFAULT_SCRIPT_SETTINGS, type ElementSettingsTable, type PageSettings } from "../records";
import { registerPagination } from "./pagination";

export interface PaginationPluginProps {
  /** The open script's `pages` record; the default record stands in when none is given. */
  pages?: PageSettings;
  /** The open script's `elements` record. */
  elements?: ElementSettingsTable;
}

/**
 * Keeps the editor paginated. The transforms are installed again whenever the
 * editor or either settings record is replaced, which re-paginates the whole
 * script. They go in before the editable surface takes the editor's root
 * element (mount this plugin ahead of it), so that an opened script is
 * paginated before its pages are first drawn rather than drawn twice.
 */
export function PaginationPlugin({
  pages = DEFAULT_SCRIPT_SETTINGS.pages,
  elements = DEFAULT_SCRIPT_SETTINGS.elements,
}: PaginationPluginProps): null {
  const [editor] = useLexicalComposerContext();
  useLayoutEffect(() => registerPagination(editor, () => ({ pages, elements })), [editor, pages, elements]);
  return null;
}
