// Linear cost for long lines and many emphasis runs: each input at 1× and 8×
// side by side in one run; a ratio near 8 is linear, near 64 quadratic.
// Goals: 50,000 runs imported and paginated under 1 s, a 5 MB line to PDF under 10 s.
// Import and page flow by the file's size, 25,000 to 200,000 lines of three
// shapes, read into the document in one update: the cost of each doubling,
// 2 when linear (goal: at most 2.2 each).
import { $createTextNode, $getRoot } from "lexical";
import { afterAll, bench, describe } from "vitest";
import { $createScreenplayElementNode } from "../../../frontend/document/screenplay-element-node";
import { exportFountain } from "../../../frontend/formats/fountain-export";
import { fountainLines, importFountain } from "../../../frontend/formats/fountain-import";
import { pdfBytes } from "../../../frontend/pdf/export-pdf";
import { testFaces } from "../../../frontend/pdf/test-kit";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { emptyDocument, featureScriptEditor, layOut, newBenchEditor } from "../kit";

const settings = newScriptSettings();
const faces = testFaces();

/** Imports the text into an empty paginated document; the document as JSON. */
function importAndPaginate(text: string) {
  return importPaginated(text).getEditorState().toJSON();
}

/** Imports the text into an empty paginated document; the editor. */
function importPaginated(text: string) {
  const { editor, key } = emptyDocument(layOut(newBenchEditor(), settings));
  editor.update(() => importFountain(fountainLines(text), key), { discrete: true });
  return editor;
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

/** Fastest of the runs of each measurement: the machine's noise only ever adds. */
const fastest = new Map<string, number>();

const FILE_SIZES = [25_000, 50_000, 100_000, 200_000] as const;
// The feature script's lines, as many times over as a size takes.
let scriptLines: string[] | null = null;
const realScriptLines = (lines: number) => {
  scriptLines ??= fountainLines(exportFountain(featureScriptEditor(settings), settings));
  const out: string[] = [];
  while (out.length < lines) for (const line of scriptLines) if (out.length < lines) out.push(line);
  return out.join("\n");
};

const FILE_SHAPES: readonly [string, (lines: number) => string][] = [
  // One paragraph of them all: one action that the page flow cuts over pages.
  ["one-word lines", (lines) => Array.from({ length: lines }, (_, k) => `word${k % 10}`).join("\n")],
  // Each line its own paragraph: an element for every other line.
  ["every other line blank", (lines) => Array.from({ length: lines / 2 }, (_, k) => `word${k % 10}\n`).join("\n")],
  ["real-script lines", realScriptLines],
];

// The editor framework's own cost for as many nodes, for scale: no import, no
// page flow, only elements with one text run each created and inserted.
const FRAMEWORK = "the editor alone, as many elements made";

afterAll(() => {
  if (fastest.size > 0) {
    console.log("\nimport and page flow by file size, fastest of 3 runs:");
    for (const shape of [...FILE_SHAPES.map(([name]) => name), FRAMEWORK]) {
      const times = FILE_SIZES.map((lines) => fastest.get(`${shape} ${lines}`));
      if (times.some((ms) => ms === undefined)) continue;
      const growth = times.slice(1).map((ms, k) => `×${((ms as number) / (times[k] as number)).toFixed(2)}`);
      const shown = (ms: number) => (Number.isNaN(ms) ? "did not settle" : `${ms.toFixed(0)} ms`);
      console.log(
        `  ${shape}: ${times.map((ms, k) => `${FILE_SIZES[k] / 1000}k ${shown(ms as number)}`).join(", ")}\n` +
          `    growth per doubling: ${growth.join(", ")} (linear 2, goal at most 2.2 each)`,
      );
    }
  }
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

describe("Fountain import and page flow by file size", () => {
  for (const [shape, text] of FILE_SHAPES) {
    for (const lines of FILE_SIZES) {
      const name = `${shape} ${lines}`;
      let file = "";
      bench(
        `${lines.toLocaleString("en")} ${shape}`,
        () => {
          const start = performance.now();
          try {
            importPaginated(file);
          } catch (error) {
            // Shown as not settled: the page flow gave up within one update.
            console.error(`${name}:`, error);
            fastest.set(name, NaN);
            return;
          }
          const ms = performance.now() - start;
          fastest.set(name, Math.min(ms, fastest.get(name) ?? Infinity));
        },
        { iterations: 3, time: 0, warmupIterations: 0, warmupTime: 0, throws: true, setup: () => void (file ||= text(lines)) },
      );
    }
  }
});

describe("the editor framework by node count, for scale", () => {
  for (const lines of FILE_SIZES) {
    const name = `${FRAMEWORK} ${lines}`;
    bench(
      `${lines.toLocaleString("en")} elements made in the editor alone`,
      () => {
        const start = performance.now();
        newBenchEditor().update(
          () => {
            const made = Array.from({ length: lines }, (_, k) => $createScreenplayElementNode("action").append($createTextNode(`word${k % 10}`)));
            $getRoot().splice(0, 0, made);
          },
          { discrete: true },
        );
        const ms = performance.now() - start;
        fastest.set(name, Math.min(ms, fastest.get(name) ?? Infinity));
      },
      { iterations: 3, time: 0, warmupIterations: 0, warmupTime: 0, throws: true },
    );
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
