// Figures for the 120-page generated script: Fountain import and export,
// and PDF rendering. Goals: PDF under 2 s, import under 300 ms, export under 100 ms.
import { bench, describe } from "vitest";
import { exportFountain } from "../../../frontend/formats/fountain-export";
import { importFountain } from "../../../frontend/formats/fountain-import";
import { pdfBytes } from "../../../frontend/pdf/export-pdf";
import { testFaces } from "../../../frontend/pdf/test-kit";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { emptyDocument, featureScriptEditor } from "../kit";

const settings = newScriptSettings();
// The script laid out by the page flow, as the editor holds it.
const script = featureScriptEditor(settings);
const paginated = script.getEditorState().toJSON();
const fountainLines = exportFountain(script, settings).split("\n");
const faces = testFaces();
console.log(`generated script: ${paginated.root.children.length} pages, ${fountainLines.length} Fountain lines`);

describe("Fountain, 120-page script", () => {
  bench(
    "export (goal: under 100 ms)",
    () => {
      exportFountain(script, settings);
    },
    { iterations: 20, time: 0, throws: true },
  );

  bench(
    "import into an empty document (goal: under 300 ms)",
    () => {
      const { editor, key } = emptyDocument();
      editor.update(() => importFountain(fountainLines, key), { discrete: true });
    },
    { iterations: 10, time: 0, throws: true },
  );
});

describe("PDF, 120-page script", () => {
  bench(
    "page description and PDF bytes (goal: under 2 s)",
    async () => {
      await pdfBytes(paginated, settings, faces);
    },
    { iterations: 3, time: 0, throws: true },
  );
});
