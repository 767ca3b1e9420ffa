// Exporting a screenplay as a PDF file chosen in the host's save dialog.
import { save } from "../host/dialog";
import { writeFile } from "../host/fs";
import type { ScriptSettings } from "../records/script-settings";
import { exportFileName } from "../storage/file-names";
import { reportExportOutcome } from "../formats/export-outcome";
import { buildPdfDocument } from "./pdf-document";
import { loadCourierPrimeFaces, type CourierPrimeFaces } from "./pdf-fonts";
import { openPdfWriter } from "./pdf-writer";

/** The PDF bytes of a document with the page's own faces (or the given ones). */
export async function pdfBytes(document: unknown, settings: ScriptSettings, faces?: CourierPrimeFaces): Promise<Uint8Array> {
  const writer = await openPdfWriter(faces ?? (await loadCourierPrimeFaces()));
  return writer.write(buildPdfDocument(document, settings, writer.measure));
}

function logExportFailure(error: unknown): void {
  console.error(`Error: ${error instanceof Error ? error.message : String(error)}`);
  console.error(`Stack trace: ${error instanceof Error ? error.stack : ""}`);
}

/**
 * Asks where to save, then places, writes and saves the PDF. Cancelling ends
 * the export silently; a failure is logged and told to the screen.
 */
export async function exportPdf(document: unknown, settings: ScriptSettings, faces?: CourierPrimeFaces): Promise<void> {
  let path: string | null;
  try {
    path = await save({ defaultPath: exportFileName(settings.titlePage.title, "pdf"), filters: [{ name: "PDF", extensions: ["pdf"] }] });
    if (path === null) {
      reportExportOutcome({ kind: "cancelled" });
      return;
    }
  } catch (error) {
    logExportFailure(error);
    reportExportOutcome({ kind: "failed" });
    return;
  }
  let writer;
  try {
    writer = await openPdfWriter(faces ?? (await loadCourierPrimeFaces()));
  } catch (error) {
    console.error("PDF export failed:", error);
    reportExportOutcome({ kind: "failed" });
    return;
  }
  let plan;
  try {
    plan = buildPdfDocument(document, settings, writer.measure);
  } catch (error) {
    logExportFailure(error);
    reportExportOutcome({ kind: "failed" });
    return;
  }
  try {
    await writeFile(path, await writer.write(plan));
    reportExportOutcome({ kind: "written", path });
  } catch (error) {
    console.error("PDF export failed:", error);
    reportExportOutcome({ kind: "failed" });
  }
}
