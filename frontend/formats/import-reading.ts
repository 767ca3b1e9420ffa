// Reading a picked file for an import: its bytes checked and decoded, its
// text read into nodes apart from the open document. The same work runs in
// a worker, off the page's thread, or in the page where no worker can start.
import type { SerializedLexicalNode } from "lexical";
import { fountainLines, importFountain } from "./fountain-import";
import { readTitlePage } from "./fountain-title-page";
import { readApart, type ImportParts, type ImportReader } from "./import-in-parts";
import { importFdx } from "./fdx-import";
import { importNative } from "./native";
import { NOT_A_SCREENPLAY, readPickedFile, RefusedFile } from "./read-picked-file";

export type ImportKind = "fountain" | "tsln" | "fdx";

export interface ImportRequest {
  kind: ImportKind;
  file: Blob;
  /** Copies of the insertion node and the speech it ends. */
  context: SerializedLexicalNode[];
}

/**
 * The nodes the file gave, or the writer's words for why it gave none, or,
 * from a worker, that the page must read it: a worker has no HTML parser.
 */
export type ImportRead = { parts: ImportParts } | { refusal: string } | { inPage: true };

export const IMPORT_FAILED = "File could not be imported";

export const READERS: Readonly<Record<ImportKind, ImportReader>> = {
  fountain: (text, key) => {
    const lines = fountainLines(text);
    importFountain(lines, key);
    return readTitlePage(lines);
  },
  tsln: importNative,
  fdx: importFdx,
};

export async function readImport({ kind, file, context }: ImportRequest, inWorker = false): Promise<ImportRead> {
  let text: string;
  try {
    text = await readPickedFile(file);
  } catch (error) {
    if (error instanceof RefusedFile) return { refusal: error.message };
    console.error("The picked file could not be read:", error);
    return { refusal: IMPORT_FAILED };
  }
  try {
    return { parts: readApart(context, text, READERS[kind]) };
  } catch (error) {
    if (inWorker) return { inPage: true };
    console.error("The picked file could not be read as a screenplay:", error);
    return { refusal: NOT_A_SCREENPLAY };
  }
}
