// Exporting a screenplay as a PDF file chosen in the host's save dialog.
import { save } from "../host/dialog";
import { writeFile } from "../host/fs";
import type { ScriptSettings } from "../records/script-settings";
import { exportFileName } from "../storage/file-names";
import { reportExportOutcome } from "../formats/export-outcome";
import { buildPdfDocument } from "./pdf-document";
import { loadCourierPrimeFaces, type CourierPrimeFaces } from "./pdf-fonts";
import { renderPdf } from "./pdf-render";

/** The PDF bytes of a document with the page's own faces (or the given ones). */
export async function pdfBytes(document: unknown, settings: ScriptSettings, faces?: CourierPrimeFaces): Promise<Uint8Array> {
  const definition = buildPdfDocument(document, settings);
  return renderPdf(definition, faces ?? (await loadCourierPrimeFaces()));
}

function logExportFailure(error: unknown): void {
  console.error(`Error: ${error instanceof Error ? error.message : String(error)}`);
  console.error(`Stack trace: ${error instanceof Error ? error.stack : ""}`);
}

/**
 * Asks where to save, then renders and writes the PDF. Cancelling ends the
 * export silently; a failure is logged and told to the screen.
 */
export async function exportPdf(document: unknown, settings: ScriptSettings, faces?: CourierPrimeFaces): Promise<void> {
  let definition;
  let path: string | null;
  try {
    path = await save({ defaultPath: exportFileName(settings.titlePage.title, "pdf"), filters: [{ name: "PDF", extensions: ["pdf"] }] });
    if (path === null) {
      reportExportOutcome({ kind: "cancelled" });
      return;
    }
    definition = buildPdfDocument(document, settings);
  } catch (error) {
    logExportFailure(error);
    reportExportOutcome({ kind: "failed" });
    return;
  }
  try {
    const bytes = await renderPdf(definition, faces ?? (await loadCourierPrimeFaces()));
    await writeFile(path, bytes);
    reportExportOutcome({ kind: "written", path });
  } catch (error) {
    console.error("PDF export failed:", error);
    reportExportOutcome({ kind: "failed" });
  }
}
