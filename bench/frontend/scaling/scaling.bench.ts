// Linear cost for long lines and many emphasis runs: each input at 1× and 8×
// side by side in one run; a ratio near 8 is linear, near 64 quadratic.
// Goals: 50,000 runs imported and paginated under 1 s, a 5 MB line to PDF under 10 s.
import { afterAll, bench, describe } from "vitest";
import { fountainLines, importFountain } from "../../../frontend/formats/fountain-import";
import { pdfBytes } from "../../../frontend/pdf/export-pdf";
import { testFaces } from "../../../frontend/pdf/test-kit";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { emptyDocument, layOut, newBenchEditor } from "../kit";

const settings = newScriptSettings();
const faces = testFaces();

/** Imports the text into an empty paginated document; the document as JSON. */
function importAndPaginate(text: string) {
  const { editor, key } = emptyDocument(layOut(newBenchEditor(), settings));
  editor.update(() => importFountain(fountainLines(text), key), { discrete: true });
  return editor.getEditorState().toJSON();
}

const emphasisLine = (runs: number) => "word *it* ".repeat(runs / 2);
// Words of six letters: a line that wraps many thousand times.
const longLine = (bytes: number) => "abcde ".repeat(Math.ceil(bytes / 6));

const timings = new Map<string, number>();
async function timed(name: string, run: () => unknown | Promise<unknown>) {
  const start = performance.now();
  await run();
  timings.set(name, performance.now() - start);
}

afterAll(() => {
  const ratio = (small: string, large: string) => {
    const a = timings.get(small);
    const b = timings.get(large);
    if (a !== undefined && b !== undefined) console.log(`  ${large} / ${small}: ${(b / a).toFixed(1)} (linear ≈ 8)`);
  };
  console.log("\nscaling, last run of each:");
  for (const [name, ms] of timings) console.log(`  ${name}: ${ms.toFixed(0)} ms`);
  ratio("6,250 runs", "50,000 runs");
  ratio("50 KB line", "400 KB line");
  ratio("PDF 625 KB line", "PDF 5 MB line");
});

describe("Fountain import and page flow", () => {
  for (const [name, runs] of [
    ["6,250 runs", 6_250],
    ["50,000 runs", 50_000],
  ] as const) {
    const text = `EXT. FIELD - DAY\n\n${emphasisLine(runs)}\n`;
    bench(`one line of ${name} (goal at 50,000: under 1 s)`, () => timed(name, () => importAndPaginate(text)), { iterations: 3, time: 0, throws: true });
  }
  for (const [name, bytes] of [
    ["50 KB line", 50_000],
    ["400 KB line", 400_000],
  ] as const) {
    const text = longLine(bytes);
    bench(`one ${name}`, () => timed(name, () => importAndPaginate(text)), { iterations: 3, time: 0, throws: true });
  }
});

describe("PDF of one long line", () => {
  for (const [name, bytes] of [
    ["PDF 625 KB line", 625_000],
    ["PDF 5 MB line", 5_000_000],
  ] as const) {
    let document: unknown = null;
    bench(
      `${name} (goal at 5 MB: under 10 s)`,
      () => timed(name, () => pdfBytes(document, settings, faces)),
      // One warm-up run: the writer's default of five would export 5 MB six times.
      { iterations: 1, time: 0, warmupIterations: 1, warmupTime: 0, throws: true, setup: () => void (document ??= importAndPaginate(longLine(bytes))) },
    );
  }
});
