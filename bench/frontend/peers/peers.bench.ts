// Side by side with the benchmark peers (installed under build/bench-peers by
// scripts/bench.sh, never dependencies): Fountain parse of the 120-page script
// against fountain-js, PDF export against afterwriting's conversion.
// Goals: parse at or under the peer's time, PDF at 0.5× the peer's or better.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { $getRoot } from "lexical";
import { afterAll, bench, describe } from "vitest";
import { $createPageNode } from "../../../frontend/document/page-node";
import { $createScreenplayElementNode } from "../../../frontend/document/screenplay-element-node";
import { exportFountain } from "../../../frontend/formats/fountain-export";
import { fountainLines, importFountain } from "../../../frontend/formats/fountain-import";
import { pdfBytes } from "../../../frontend/pdf/export-pdf";
import { testFaces } from "../../../frontend/pdf/test-kit";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { newBenchEditor, featureScriptEditor } from "../kit";

const PEERS = resolve(process.env.BENCH_PEERS ?? "build/bench-peers/node_modules");
const AFTERWRITING = join(PEERS, ".bin", "afterwriting");
const FOUNTAIN_JS = join(PEERS, "fountain-js", "dist", "index.js");

const settings = newScriptSettings();
const script = featureScriptEditor(settings);
const paginated = script.getEditorState().toJSON();
const fountainText = exportFountain(script, settings);
const faces = testFaces();

const folder = mkdtempSync(join(tmpdir(), "tessolane-peers-"));
const scriptFile = join(folder, "script.fountain");
const tinyFile = join(folder, "tiny.fountain");
writeFileSync(scriptFile, fountainText);
writeFileSync(tinyFile, "Title: Tiny\n\nINT. ROOM - DAY\n\nA chair.\n");

const times = new Map<string, number[]>();
// The first runs of each benchmark warm the code up and are not counted.
let warming = false;
function record(name: string, ms: number) {
  if (!warming) times.set(name, [...(times.get(name) ?? []), ms]);
}
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** afterwriting turns a Fountain file into a PDF, as one whole command. */
function afterwriting(source: string) {
  execFileSync(AFTERWRITING, ["--source", source, "--pdf", join(folder, "peer.pdf"), "--overwrite"], { stdio: "ignore" });
}

/** Our Fountain parse: every line classified into elements of an empty document. */
function ourParse() {
  const editor = newBenchEditor();
  editor.update(
    () => {
      const element = $createScreenplayElementNode("action");
      $getRoot().clear().append($createPageNode(1).append(element));
      importFountain(fountainLines(fountainText), element.getKey());
    },
    { discrete: true },
  );
}

const peersThere = existsSync(AFTERWRITING) && existsSync(FOUNTAIN_JS);

async function loadPeerParse(): Promise<(text: string) => unknown> {
  const module = await import(pathToFileURL(FOUNTAIN_JS).href);
  const Fountain = module.Fountain ?? module.default?.Fountain;
  const parser = new Fountain();
  return (text) => parser.parse(text);
}

// Each pair runs ours and the peer's back to back, so that both see the same
// load on a shared machine; the ratio is taken pair by pair.
const ratios = new Map<string, number[]>();
function ratio(name: string, value: number) {
  if (!warming) ratios.set(name, [...(ratios.get(name) ?? []), value]);
}

/** A benchmark whose first `warmUp` runs are left out of the figures. */
function counted(warmUp: number, run: () => Promise<void>): () => Promise<void> {
  let calls = 0;
  return async () => {
    warming = calls++ < warmUp;
    await run();
  };
}

afterAll(() => {
  if (!peersThere) {
    console.log(`\npeers not installed under ${PEERS}: run scripts/bench.sh`);
    return;
  }
  const m = (name: string) => median(times.get(name) ?? [NaN]);
  const r = (name: string) => median(ratios.get(name) ?? [NaN]);
  const peer = m("afterwriting: 120 pages") - m("afterwriting: start-up");
  console.log(`\nside by side, run in turn, medians without the warm-up runs (${fountainText.split("\n").length} Fountain lines, ${paginated.root.children.length} pages):`);
  console.log(`  parse    ours ${m("ours: parse").toFixed(1)} ms   fountain-js ${m("fountain-js: parse").toFixed(1)} ms   ratio ${r("parse").toFixed(2)} (goal ≤ 1; ${times.get("ours: parse")?.length} pairs)`);
  console.log(
    `  PDF      ours ${m("ours: PDF").toFixed(0)} ms   afterwriting ${peer.toFixed(0)} ms after its start-up (whole command ${m("afterwriting: 120 pages").toFixed(0)} ms, start-up ${m("afterwriting: start-up").toFixed(0)} ms)   ratio ${r("PDF").toFixed(2)} (goal ≤ 0.5; ${times.get("ours: PDF")?.length} triples)`,
  );
});

async function timedMs(run: () => unknown | Promise<unknown>): Promise<number> {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

describe.skipIf(!peersThere)("peers, 120-page script", () => {
  let peerParse: ((text: string) => unknown) | null = null;
  let pairs = 0;
  bench(
    "Fountain parse: ours and fountain-js 1.2.4 in turn",
    counted(5, async () => {
      peerParse ??= await loadPeerParse();
      const parse = peerParse;
      // Who goes first takes turns: each side pays the other's garbage as often.
      const oursFirst = (pairs++ & 1) === 0;
      const theirsBefore = oursFirst ? 0 : await timedMs(() => parse(fountainText));
      const ours = await timedMs(ourParse);
      const theirs = oursFirst ? await timedMs(() => parse(fountainText)) : theirsBefore;
      record("ours: parse", ours);
      record("fountain-js: parse", theirs);
      ratio("parse", ours / theirs);
    }),
    { iterations: 31, time: 0, warmupIterations: 5, warmupTime: 0, throws: true },
  );
  bench(
    "PDF: ours, then afterwriting 1.17.3 on the 120-page script and on a tiny one",
    counted(1, async () => {
      const ours = await timedMs(() => pdfBytes(paginated, settings, faces));
      const whole = await timedMs(() => afterwriting(scriptFile));
      const startUp = await timedMs(() => afterwriting(tinyFile));
      record("ours: PDF", ours);
      record("afterwriting: 120 pages", whole);
      record("afterwriting: start-up", startUp);
      ratio("PDF", ours / (whole - startUp));
    }),
    { iterations: 7, time: 0, warmupIterations: 1, warmupTime: 0, throws: true },
  );
});
