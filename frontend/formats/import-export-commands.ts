// The five import and export commands and their handlers.
import { COMMAND_PRIORITY_LOW, createCommand, type LexicalCommand, type LexicalEditor, type NodeKey } from "lexical";
import { mergeRegister } from "@lexical/utils";
import { save } from "../host/dialog";
import { writeTextFile } from "../host/fs";
import { exportPdfOnDemand } from "../pdf/export-on-demand";
import type { ScriptSettings } from "../records/script-settings";
import { exportFileName } from "../storage/file-names";
import { exportFountain } from "./fountain-export";
import { fountainLines, importFountain } from "./fountain-import";
import { exportNative, importNative } from "./native";
import { readPickedFile } from "./read-picked-file";
import { isDocumentComplete, whenDocumentComplete } from "../editor/open-in-parts";

export interface ImportPayload {
  file: Blob;
  insertionKey: NodeKey;
}

export const IMPORT_FOUNTAIN: LexicalCommand<ImportPayload> = createCommand("IMPORT_FOUNTAIN");
export const IMPORT_TSLN: LexicalCommand<ImportPayload> = createCommand("IMPORT_TSLN");
export const EXPORT_PDF: LexicalCommand<ScriptSettings> = createCommand("EXPORT_PDF");
export const EXPORT_FOUNTAIN: LexicalCommand<ScriptSettings> = createCommand("EXPORT_FOUNTAIN");
export const EXPORT_TSLN: LexicalCommand<ScriptSettings> = createCommand("EXPORT_TSLN");

interface TextExport {
  extension: string;
  filter: { name: string; extensions: string[] };
  failure: string;
  build: (editor: LexicalEditor, settings: ScriptSettings) => string;
}

const FOUNTAIN_EXPORT: TextExport = {
  extension: "fountain",
  filter: { name: "Fountain", extensions: ["fountain", "txt"] },
  failure: "Error in EXPORT_FOUNTAIN command:",
  build: exportFountain,
};

const NATIVE_EXPORT: TextExport = {
  extension: "tsln",
  filter: { name: "Tessolane Screenplay Format", extensions: ["tsln"] },
  failure: "Error in EXPORT_TSLN command:",
  build: exportNative,
};

/**
 * Asks where to save and writes the text built from the document as it is
 * when the dialog returns. True when handled (a cancel included).
 */
async function exportText(editor: LexicalEditor, settings: ScriptSettings, kind: TextExport): Promise<boolean> {
  try {
    const path = await save({ defaultPath: exportFileName(settings.titlePage.title, kind.extension), filters: [kind.filter] });
    if (path === null) return true;
    // A long script still opening is written once it is whole.
    await whenDocumentComplete(editor);
    await writeTextFile(path, kind.build(editor, settings));
    return true;
  } catch (error) {
    console.error(kind.failure, error);
    return false;
  }
}

export function exportFountainFile(editor: LexicalEditor, settings: ScriptSettings): Promise<boolean> {
  return exportText(editor, settings, FOUNTAIN_EXPORT);
}

export function exportNativeFile(editor: LexicalEditor, settings: ScriptSettings): Promise<boolean> {
  return exportText(editor, settings, NATIVE_EXPORT);
}

/** Exports the document as it is now (a script still opening, once whole); the dialog opens afterwards. */
export async function exportPdfFile(editor: LexicalEditor, settings: ScriptSettings): Promise<boolean> {
  if (!isDocumentComplete(editor)) await whenDocumentComplete(editor);
  const snapshot = editor.getEditorState().toJSON();
  await exportPdfOnDemand(snapshot, settings);
  return true;
}

/**
 * Reads the picked file and inserts it in one editor update. A failure
 * inside the update discards all of it; the editor's error handler logs it.
 */
async function importFile(editor: LexicalEditor, payload: ImportPayload, insert: (text: string, key: NodeKey) => void): Promise<void> {
  let text: string;
  try {
    text = await readPickedFile(payload.file);
  } catch (error) {
    console.error("The picked file could not be read:", error);
    return;
  }
  editor.update(() => insert(text, payload.insertionKey), { discrete: true });
}

export function importFountainFile(editor: LexicalEditor, payload: ImportPayload): Promise<void> {
  return importFile(editor, payload, (text, key) => importFountain(fountainLines(text), key));
}

export function importNativeFile(editor: LexicalEditor, payload: ImportPayload): Promise<void> {
  return importFile(editor, payload, importNative);
}

/**
 * Handles the five commands at low priority. Every handler answers at once;
 * dialogs, reading and writing go on asynchronously.
 */
export function registerImportExportCommands(editor: LexicalEditor): () => void {
  const handle = <P>(command: LexicalCommand<P>, run: (payload: P) => Promise<unknown>) =>
    editor.registerCommand(
      command,
      (payload) => {
        void run(payload);
        return true;
      },
      COMMAND_PRIORITY_LOW,
    );
  return mergeRegister(
    handle(IMPORT_FOUNTAIN, (payload) => importFountainFile(editor, payload)),
    handle(IMPORT_TSLN, (payload) => importNativeFile(editor, payload)),
    handle(EXPORT_PDF, (settings) => exportPdfFile(editor, settings)),
    handle(EXPORT_FOUNTAIN, (settings) => exportFountainFile(editor, settings)),
    handle(EXPORT_TSLN, (settings) => exportNativeFile(editor, settings)),
  );
}
