// The one door to PDF export for the screens: the PDF code is most of the
// bundle and start-up never runs it, so it loads as chunks of their own,
// from the application protocol, on the first export.
import type { ScriptSettings } from "../records/script-settings";

export async function exportPdfOnDemand(document: unknown, settings: ScriptSettings): Promise<void> {
  const { exportPdf } = await import("./export-pdf");
  await exportPdf(document, settings);
}
