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
function record(name: string, ms: number) {
  times.set(name, [...(times.get(name) ?? []), ms]);
}
async function timed(name: string, run: () => unknown | Promise<unknown>) {
  const start = performance.now();
  await run();
  record(name, performance.now() - start);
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

let peerParse: ((text: string) => unknown) | null = null;
const peersThere = existsSync(AFTERWRITING) && existsSync(FOUNTAIN_JS);

afterAll(() => {
  if (!peersThere) {
    console.log(`\npeers not installed under ${PEERS}: run scripts/bench.sh`);
    return;
  }
  const m = (name: string) => median(times.get(name) ?? [NaN]);
  const ours = m("ours: PDF");
  const peer = m("afterwriting: 120 pages") - m("afterwriting: start-up");
  console.log(`\nside by side, medians of every run (warm-ups included) (${fountainText.split("\n").length} Fountain lines, ${paginated.root.children.length} pages):`);
  console.log(`  parse    ours ${m("ours: parse").toFixed(0)} ms   fountain-js ${m("fountain-js: parse").toFixed(0)} ms   ratio ${(m("ours: parse") / m("fountain-js: parse")).toFixed(2)} (goal ≤ 1)`);
  console.log(`  PDF      ours ${ours.toFixed(0)} ms   afterwriting ${peer.toFixed(0)} ms after its start-up (whole command ${m("afterwriting: 120 pages").toFixed(0)} ms, start-up ${m("afterwriting: start-up").toFixed(0)} ms)   ratio ${(ours / peer).toFixed(2)} (goal ≤ 0.5)`);
});

describe.skipIf(!peersThere)("peers, 120-page script", () => {
  bench("ours: Fountain parse", () => timed("ours: parse", ourParse), { iterations: 7, time: 0, throws: true });
  bench(
    "fountain-js 1.2.4: parse",
    async () => {
      if (peerParse === null) {
        const module = await import(pathToFileURL(FOUNTAIN_JS).href);
        const Fountain = module.Fountain ?? module.default?.Fountain;
        const parser = new Fountain();
        peerParse = (text) => parser.parse(text);
      }
      const parse = peerParse;
      await timed("fountain-js: parse", () => parse(fountainText));
    },
    { iterations: 7, time: 0, throws: true },
  );
  bench("ours: PDF bytes", () => timed("ours: PDF", () => pdfBytes(paginated, settings, faces)), { iterations: 5, time: 0, throws: true });
  bench("afterwriting 1.17.3: start-up, a tiny script", () => timed("afterwriting: start-up", () => afterwriting(tinyFile)), {
    iterations: 5,
    time: 0,
    throws: true,
  });
  bench("afterwriting 1.17.3: the 120-page script", () => timed("afterwriting: 120 pages", () => afterwriting(scriptFile)), {
    iterations: 5,
    time: 0,
    throws: true,
  });
});
