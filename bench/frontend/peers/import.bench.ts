// The Fountain import of a feature script beside fountain-js 1.2.4's parse
// alone (a development dependency, only ever run whole as a peer): ours is the
// import command from the picked file to the laid-out pages of an empty
// script. Beside it, the same file brought in the way the import did before
// it came in parts (one update in the open document), and read apart and
// brought in parts as a larger file is.
// Goals: the import at most 1.5× the peer's parse, warm; no slower than in one update.
import { existsSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { $getRoot } from "lexical";
import { afterAll, bench, describe } from "vitest";
import { exportFountain } from "../../../frontend/formats/fountain-export";
import { fountainLines, importFountain } from "../../../frontend/formats/fountain-import";
import { AT_ONCE_BYTES, importFountainFile } from "../../../frontend/formats/import-export-commands";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { emptyDocument, featureScriptEditor, layOut, newBenchEditor } from "../kit";

const FOUNTAIN_JS = join(resolve(process.env.BENCH_NODE_MODULES ?? "node_modules"), "fountain-js", "dist", "index.js");
const peerThere = existsSync(FOUNTAIN_JS);

const settings = newScriptSettings();
const script = featureScriptEditor(settings);
const pages = script.getEditorState().read(() => $getRoot().getChildrenSize());
const fountainText = exportFountain(script, settings);
const reader = (text: string, key: string) => importFountain(fountainLines(text), key);

/** An empty script laid out by the page flow, as a new script opens. */
const emptyScript = () => emptyDocument(layOut(newBenchEditor(), settings));

const file = new Blob([fountainText]);
const immediately = (run: () => void) => (run(), () => {});

/** The import command, from the picked file to the laid-out pages. */
async function ourImport(atOnceBytes?: number) {
  const { editor, key } = emptyScript();
  const outcome = await importFountainFile(editor, { file, insertionKey: key }, { pause: immediately, atOnceBytes });
  if (outcome !== "done") throw new Error(`import ended ${outcome}`);
}

/** As before the import came in parts: the text read straight into the open document in one update. */
function inOneUpdate() {
  const { editor, key } = emptyScript();
  editor.update(() => reader(fountainText, key), { discrete: true });
}

async function peerParser(): Promise<(text: string) => unknown> {
  const module = await import(pathToFileURL(FOUNTAIN_JS).href);
  const Fountain = module.Fountain ?? module.default?.Fountain;
  const parser = new Fountain();
  return (text) => parser.parse(text);
}

const times = new Map<string, number[]>();
const record = (name: string, ms: number) => times.set(name, [...(times.get(name) ?? []), ms]);
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const least = (values: number[]) => Math.min(...values);

async function timed(run: () => unknown): Promise<number> {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

afterAll(() => {
  if (!peerThere) {
    console.log(`\nfountain-js is not installed under ${FOUNTAIN_JS}`);
    return;
  }
  const m = (name: string) => median(times.get(name) ?? [NaN]);
  const ratio = (a: string, b: string) => median((times.get(a) ?? []).map((ms, k) => ms / (times.get(b) ?? [])[k]));
  const lines = fountainText.split("\n").length;
  console.log(`\nFountain import of the feature script (${lines} lines, ${pages} pages), warm, rounds in turn, median (least) of ${times.get("peer")?.length ?? 0}:`);
  const row = (label: string, name: string) =>
    `  ${label.padEnd(44)} ${m(name).toFixed(1).padStart(6)} ms (${least(times.get(name) ?? [NaN]).toFixed(1)})`;
  console.log(`${row("fountain-js 1.2.4, parse alone (peer)", "peer")}`);
  console.log(`${row("ours: read, insert and lay out (the command)", "ours")}   ratio to the peer ${ratio("ours", "peer").toFixed(2)} (goal ≤ 1.5)`);
  console.log(`${row("ours in one update, as before the parts", "one update")}   ratio of the command to it ${ratio("ours", "one update").toFixed(2)} (goal ≤ 1)`);
  console.log(`${row("ours read apart and brought in parts", "in parts")}   (the way of a file over ${AT_ONCE_BYTES / 1024} KB)`);
});

describe.skipIf(!peerThere)("Fountain import beside fountain-js", () => {
  let parse: ((text: string) => unknown) | null = null;
  let round = 0;
  bench(
    "import of the feature script: ours, in one update, reading alone and fountain-js in turn",
    async () => {
      parse ??= await peerParser();
      const peer = parse;
      // Who goes first takes turns: each pays the others' garbage as often.
      const runs: [string, () => unknown][] = [
        ["peer", () => peer(fountainText)],
        ["ours", () => ourImport()],
        ["one update", inOneUpdate],
        ["in parts", () => ourImport(0)],
      ];
      const shift = round++ % runs.length;
      const measured = new Map<string, number>();
      for (let k = 0; k < runs.length; k++) {
        const [name, run] = runs[(k + shift) % runs.length];
        measured.set(name, await timed(run));
      }
      // The first rounds warm the code up.
      if (round > 8) for (const [name, ms] of measured) record(name, ms);
    },
    { iterations: 31, time: 0, warmupIterations: 0, warmupTime: 0, throws: true },
  );
});
