// Mounted among the editor's plugins: handles the import and export commands.
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { useEffect } from "react";
import { registerImportExportCommands } from "./import-export-commands";

export function ImportExportPlugin(): null {
  const [editor] = useLexicalComposerContext();
  useEffect(() => registerImportExportCommands(editor), [editor]);
  return null;
}
