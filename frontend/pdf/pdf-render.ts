// Rendering a page description to PDF bytes with the embedded faces.
import type { TDocumentDefinitions } from "pdfmake/interfaces";
import { PDF_FONT_FAMILY } from "./pdf-document";
import type { CourierPrimeFaces } from "./pdf-fonts";

type Writer = typeof import("pdfmake") & {
  setUrlAccessPolicy?: (policy: (url: string) => boolean) => void;
  setLocalAccessPolicy?: (policy: (path: string) => boolean) => void;
};

let loading: Promise<Writer> | null = null;

// The writer is loaded on the first export only: it is large, and it cannot
// load at all outside a real browser or Node (jsdom), where the editor mounts.
function loadWriter(): Promise<Writer> {
  if (loading === null) {
    loading = import("pdfmake").then((module) => {
      const writer = module.default as Writer;
      // Every resource is handed over as bytes: the writer never fetches or opens anything.
      writer.setUrlAccessPolicy?.(() => false);
      writer.setLocalAccessPolicy?.(() => false);
      return writer;
    });
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

/** The PDF file of the description. */
export async function renderPdf(definition: TDocumentDefinitions, faces: CourierPrimeFaces): Promise<Uint8Array> {
  const writer = await loadWriter();
  writer.setFonts({
    [PDF_FONT_FAMILY]: {
      normal: faces.normal as unknown as string,
      bold: faces.bold as unknown as string,
      italics: faces.italics as unknown as string,
      bolditalics: faces.bolditalics as unknown as string,
    },
  });
  const buffer = await writer.createPdf(definition).getBuffer();
  return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
}
