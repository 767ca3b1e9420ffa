// How an export ended, told to whichever screen is showing: a file written,
// a dialog cancelled, or a failure the writer must hear of, since a file they
// believe is there may not be.
export type ExportOutcome = { kind: "written"; path: string } | { kind: "cancelled" } | { kind: "failed" };

/** What the writer is told when an export could not be written. */
export const EXPORT_FAILED_TEXT =
  "The export could not be written, so there is no new file. Check that the chosen folder can be written to and that the disk has free space, then export again.";

/** The same, where one short line is all the room there is. */
export const EXPORT_FAILED_LINE = "Export failed: the file could not be written";

/** What the writer is told when an export was written. */
export function exportedText(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? path;
  return `Exported to ${name}`;
}

type ExportListener = (outcome: ExportOutcome) => void;
const listeners = new Set<ExportListener>();

/** Hears how every export ends while registered; gives the function that ends that. */
export function onExportOutcome(listener: ExportListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function reportExportOutcome(outcome: ExportOutcome): void {
  for (const listener of listeners) listener(outcome);
}
