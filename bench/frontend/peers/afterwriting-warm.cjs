// Runs the afterwriting command (a benchmark peer, never a dependency) again
// and again in one process, so that its later runs are warm: each run loads
// its entry afresh with the arguments of one conversion, and ends when the
// command reports "Done!" with the PDF whole. Prints each run's milliseconds,
// wall then processor time (wall:cpu).
// usage: node afterwriting-warm.cjs <script.fountain> <runs>
const { existsSync, readFileSync, rmSync } = require("node:fs");
const { join } = require("node:path");
const { tmpdir } = require("node:os");

const entry = require.resolve("afterwriting/awc.js");
const [source, runs = "10"] = process.argv.slice(2);
const out = join(tmpdir(), `afterwriting-warm-${process.pid}.pdf`);

let done = false;
function whole() {
  if (!done) return false;
  if (!existsSync(out)) return false;
  const bytes = readFileSync(out);
  return bytes.subarray(-8).toString("latin1").includes("%%EOF");
}

async function once() {
  rmSync(out, { force: true });
  done = false;
  process.argv = [process.argv[0], entry, "--source", source, "--pdf", out, "--overwrite"];
  const start = performance.now();
  const cpu = process.cpuUsage();
  delete require.cache[entry];
  require(entry);
  while (!whole()) await new Promise((resolve) => setImmediate(resolve));
  const used = process.cpuUsage(cpu);
  return `${(performance.now() - start).toFixed(1)}:${((used.user + used.system) / 1000).toFixed(1)}`;
}

(async () => {
  const exit = process.exit;
  const log = console.log;
  const write = process.stdout.write;
  process.exit = () => {};
  process.stdout.write = () => true;
  // What the command prints is not ours to show; its last word ends a run.
  console.log = (...words) => {
    if (words.some((word) => String(word).includes("Done!"))) done = true;
  };
  const times = [];
  for (let k = 0; k < Number(runs); k++) times.push(await once());
  process.exit = exit;
  console.log = log;
  process.stdout.write = write;
  rmSync(out, { force: true });
  console.log(times.join(" "));
})();
