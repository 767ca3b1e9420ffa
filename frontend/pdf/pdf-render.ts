// Rendering a page description to PDF bytes with the embedded faces.
import pdfMake from "pdfmake";
import type { TDocumentDefinitions } from "pdfmake/interfaces";
import { PDF_FONT_FAMILY } from "./pdf-document";
import type { CourierPrimeFaces } from "./pdf-fonts";

type Writer = typeof pdfMake & {
  setUrlAccessPolicy?: (policy: (url: string) => boolean) => void;
  setLocalAccessPolicy?: (policy: (path: string) => boolean) => void;
};

const writer = pdfMake as Writer;
// Every resource is handed over as bytes: the writer never fetches or opens anything.
writer.setUrlAccessPolicy?.(() => false);
writer.setLocalAccessPolicy?.(() => false);

/** The PDF file of the description. */
export async function renderPdf(definition: TDocumentDefinitions, faces: CourierPrimeFaces): Promise<Uint8Array> {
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
