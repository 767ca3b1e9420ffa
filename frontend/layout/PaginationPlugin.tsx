import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { useEffect } from "react";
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
 * script.
 */
export function PaginationPlugin({
  pages = DEFAULT_SCRIPT_SETTINGS.pages,
  elements = DEFAULT_SCRIPT_SETTINGS.elements,
}: PaginationPluginProps): null {
  const [editor] = useLexicalComposerContext();
  useEffect(() => registerPagination(editor, () => ({ pages, elements })), [editor, pages, elements]);
  return null;
}
