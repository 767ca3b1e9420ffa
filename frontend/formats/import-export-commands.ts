// The import and export commands and their handlers.
import { $getNodeByKey, COMMAND_PRIORITY_LOW, createCommand, type LexicalCommand, type LexicalEditor, type NodeKey } from "lexical";
import { mergeRegister } from "@lexical/utils";
import { save } from "../host/dialog";
import { writeTextFile } from "../host/fs";
import { exportPdfOnDemand } from "../pdf/export-on-demand";
import type { ScriptSettings, TitlePage } from "../records/script-settings";
import { exportFileName } from "../storage/file-names";
import { exportFdx } from "./fdx-write";
import { exportFountain } from "./fountain-export";
import { exportNative } from "./native";
import { reportExportOutcome } from "./export-outcome";
import { insertInParts, readingContext, type ImportOutcome, type Pause, type ReadingContext } from "./import-in-parts";
import { IMPORT_FAILED, READERS, readImport, type ImportKind, type ImportRead, type ImportRequest } from "./import-reading";
import { NOT_A_SCREENPLAY, readPickedFile, RefusedFile } from "./read-picked-file";
import { ARRIVAL_TAG } from "../editor/arrival";
import { isDocumentComplete, whenDocumentComplete } from "../editor/open-in-parts";

export interface ImportPayload {
  file: Blob;
  insertionKey: NodeKey;
  /** Told, in a writer's words, why an import took nothing or stopped. */
  report?: (message: string) => void;
  /** Given the file's own title page, once its content is in. */
  titlePage?: (page: Partial<TitlePage>) => void;
}

export const IMPORT_FOUNTAIN: LexicalCommand<ImportPayload> = createCommand("IMPORT_FOUNTAIN");
export const IMPORT_TSLN: LexicalCommand<ImportPayload> = createCommand("IMPORT_TSLN");
export const EXPORT_PDF: LexicalCommand<ScriptSettings> = createCommand("EXPORT_PDF");
export const EXPORT_FOUNTAIN: LexicalCommand<ScriptSettings> = createCommand("EXPORT_FOUNTAIN");
export const EXPORT_TSLN: LexicalCommand<ScriptSettings> = createCommand("EXPORT_TSLN");
export const IMPORT_FDX: LexicalCommand<ImportPayload> = createCommand("IMPORT_FDX");
export const EXPORT_FDX: LexicalCommand<ScriptSettings> = createCommand("EXPORT_FDX");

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

const FDX_EXPORT: TextExport = {
  extension: "fdx",
  filter: { name: "Final Draft", extensions: ["fdx"] },
  failure: "Error in EXPORT_FDX command:",
  build: exportFdx,
};

/**
 * Asks where to save and writes the text built from the document as it is
 * when the dialog returns. True when handled (a cancel included).
 */
async function exportText(editor: LexicalEditor, settings: ScriptSettings, kind: TextExport): Promise<boolean> {
  try {
    const path = await save({ defaultPath: exportFileName(settings.titlePage.title, kind.extension), filters: [kind.filter] });
    if (path === null) {
      reportExportOutcome({ kind: "cancelled" });
      return true;
    }
    // A long script still opening is written once it is whole.
    await whenDocumentComplete(editor);
    await writeTextFile(path, kind.build(editor, settings));
    reportExportOutcome({ kind: "written", path });
    return true;
  } catch (error) {
    console.error(kind.failure, error);
    reportExportOutcome({ kind: "failed" });
    return false;
  }
}

export function exportFountainFile(editor: LexicalEditor, settings: ScriptSettings): Promise<boolean> {
  return exportText(editor, settings, FOUNTAIN_EXPORT);
}

export function exportNativeFile(editor: LexicalEditor, settings: ScriptSettings): Promise<boolean> {
  return exportText(editor, settings, NATIVE_EXPORT);
}

export function exportFdxFile(editor: LexicalEditor, settings: ScriptSettings): Promise<boolean> {
  return exportText(editor, settings, FDX_EXPORT);
}

/** Exports the document as it is now (a script still opening, once whole); the dialog opens afterwards. */
export async function exportPdfFile(editor: LexicalEditor, settings: ScriptSettings): Promise<boolean> {
  if (!isDocumentComplete(editor)) await whenDocumentComplete(editor);
  const snapshot = editor.getEditorState().toJSON();
  try {
    await exportPdfOnDemand(snapshot, settings);
  } catch (error) {
    console.error("Error in EXPORT_PDF command:", error);
    reportExportOutcome({ kind: "failed" });
    return false;
  }
  return true;
}

export const IMPORT_STOPPED = "Import stopped: the document changed where it was going";
export { IMPORT_FAILED };

/**
 * Fountain files up to this size go in at once, read straight into the
 * document in one update: a feature script is about 150 KB, and reading it
 * apart and bringing it in parts costs more than half again its time.
 * Larger files are read apart and come in parts, so that the window keeps
 * drawing.
 */
export const AT_ONCE_BYTES = 256 * 1024;

export interface ImportRun {
  /** Running imports, stopped when the commands are unregistered (the editor closes). */
  running?: Set<() => void>;
  /** How a later part waits for its turn (a task of its own by default). */
  pause?: Pause;
  /** Fountain files up to this many bytes go in at once (`AT_ONCE_BYTES` by default). */
  atOnceBytes?: number;
}

/**
 * Reads a Fountain file in a worker, and in the page where no worker starts
 * or the worker cannot read it. A native file is read in the page: cleaning
 * its dual dialogues takes the HTML parser, which a worker lacks; its JSON
 * reads fast. A Final Draft file takes the page's XML parser.
 */
async function readOffThread(request: ImportRequest): Promise<ImportRead> {
  if (typeof Worker !== "function" || request.kind !== "fountain") return readImport(request);
  const read = await new Promise<ImportRead>((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL("./import-worker.ts", import.meta.url), { type: "module" });
    } catch (error) {
      console.warn("The import runs in the page:", error);
      resolve({ inPage: true });
      return;
    }
    worker.onmessage = (event: MessageEvent<ImportRead>) => {
      worker.terminate();
      resolve(event.data);
    };
    worker.onerror = (event) => {
      worker.terminate();
      console.warn("The import runs in the page:", event.message);
      resolve({ inPage: true });
    };
    worker.postMessage(request);
  });
  return "inPage" in read ? readImport(request) : read;
}

/**
 * Reads the picked file and brings its content in after the insertion node,
 * in parts. A file that is not text, too large, or not readable as a
 * screenplay changes nothing and is reported; so is an insertion point that
 * is gone. Resolves once the import has ended.
 */
async function importFile(editor: LexicalEditor, kind: ImportKind, payload: ImportPayload, run: ImportRun): Promise<ImportOutcome> {
  const report = payload.report ?? (() => {});
  // The widget offers no import on a locked draft; nor does the command take one.
  if (!editor.isEditable()) return "not-read";
  const running = run.running ?? new Set<() => void>();
  let context: ReadingContext;
  try {
    context = readingContext(editor, payload.insertionKey);
  } catch (error) {
    console.error("The picked file could not be imported:", error);
    report(IMPORT_FAILED);
    return "not-read";
  }

  let stop = () => {};
  let stopped = false;
  const stopReading = () => {
    stopped = true;
  };
  running.add(stopReading);
  // A native file's content is checked apart from the document before it goes in.
  if (kind === "fountain" && payload.file.size <= (run.atOnceBytes ?? AT_ONCE_BYTES)) {
    const outcome = await importAtOnce(editor, kind, payload, () => stopped);
    running.delete(stopReading);
    return outcome;
  }
  const read = await readOffThread({ kind, file: payload.file, context: context.json });
  running.delete(stopReading);
  if (stopped) return "stopped";
  if (!("parts" in read)) {
    report("refusal" in read ? read.refusal : IMPORT_FAILED);
    return "not-read";
  }
  return new Promise<ImportOutcome>((resolve) => {
    let ended = false;
    stop = insertInParts(editor, context, read.parts, {
      pause: run.pause,
      done: (outcome) => {
        ended = true;
        running.delete(stop);
        if (outcome === "not-inserted") report(IMPORT_FAILED);
        if (outcome === "done" && read.parts.titlePage !== undefined) payload.titlePage?.(read.parts.titlePage);
        if (outcome === "stopped") report(IMPORT_STOPPED);
        resolve(outcome);
      },
    });
    // A short file is in before the insertion gives its stop.
    if (!ended) running.add(stop);
  });
}

/** Reads the file in the page and brings it in, in one update and one undo step. */
async function importAtOnce(editor: LexicalEditor, kind: ImportKind, payload: ImportPayload, stopped: () => boolean): Promise<ImportOutcome> {
  const report = payload.report ?? (() => {});
  let text: string;
  try {
    text = await readPickedFile(payload.file);
  } catch (error) {
    if (!(error instanceof RefusedFile)) console.error("The picked file could not be read:", error);
    report(error instanceof RefusedFile ? error.message : IMPORT_FAILED);
    return "not-read";
  }
  if (stopped()) return "stopped";
  let failure: unknown = null;
  let titlePage: Partial<TitlePage> | null | void = null;
  editor.update(
    () => {
      try {
        titlePage = READERS[kind](text, payload.insertionKey);
      } catch (error) {
        failure = error;
        // Thrown on, so that the editor discards the update.
        throw error;
      }
    },
    // Arriving text: the day's goals do not count it as written.
    { discrete: true, tag: [ARRIVAL_TAG] },
  );
  if (failure === null) {
    if (titlePage) payload.titlePage?.(titlePage);
    return "done";
  }
  // The insertion point was there when the file was picked: the file is what failed.
  const gone = editor.getEditorState().read(() => $getNodeByKey(payload.insertionKey) === null);
  report(gone ? IMPORT_FAILED : NOT_A_SCREENPLAY);
  return gone ? "not-inserted" : "not-read";
}

export function importFountainFile(editor: LexicalEditor, payload: ImportPayload, run: ImportRun = {}): Promise<ImportOutcome> {
  return importFile(editor, "fountain", payload, run);
}

export function importNativeFile(editor: LexicalEditor, payload: ImportPayload, run: ImportRun = {}): Promise<ImportOutcome> {
  return importFile(editor, "tsln", payload, run);
}

export function importFdxFile(editor: LexicalEditor, payload: ImportPayload, run: ImportRun = {}): Promise<ImportOutcome> {
  return importFile(editor, "fdx", payload, run);
}

/**
 * Handles the import and export commands at low priority. Every handler answers at once;
 * dialogs, reading and writing go on asynchronously.
 */
export function registerImportExportCommands(editor: LexicalEditor): () => void {
  const running = new Set<() => void>();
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
    handle(IMPORT_FOUNTAIN, (payload) => importFountainFile(editor, payload, { running })),
    handle(IMPORT_TSLN, (payload) => importNativeFile(editor, payload, { running })),
    handle(EXPORT_PDF, (settings) => exportPdfFile(editor, settings)),
    handle(EXPORT_FOUNTAIN, (settings) => exportFountainFile(editor, settings)),
    handle(EXPORT_TSLN, (settings) => exportNativeFile(editor, settings)),
    handle(IMPORT_FDX, (payload) => importFdxFile(editor, payload, { running })),
    handle(EXPORT_FDX, (settings) => exportFdxFile(editor, settings)),
    () => {
      for (const stop of running) stop();
      running.clear();
    },
  );
}
