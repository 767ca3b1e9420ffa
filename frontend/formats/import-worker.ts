// The worker that reads an import's file, so that a long file never holds up
// the window.
import { readImport, type ImportRequest } from "./import-reading";

self.onmessage = async (event: MessageEvent<ImportRequest>) => {
  self.postMessage(await readImport(event.data, true));
};
