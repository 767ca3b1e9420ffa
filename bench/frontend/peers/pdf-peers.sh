#!/usr/bin/env bash
# PDF export beside afterwriting 1.17.3 (a development dependency, run whole as
# a peer, never read): the 120-page script and four shapes real scripts take.
#   warm: each side's runs in one process after four runs that warm it up,
#         ours (document to bytes) against afterwriting's parse and PDF;
#         three rounds, each side in turn; goal ours ≤ 0.5× the peer. Wall
#         time and the process's processor time: on a busy machine the second
#         says more about the work done.
#   cold: one export in a fresh process, whole processes timed from outside
#         by farm-bench in turn with the peer, with their peak memory;
#         goals ours ≤ 1× the peer's time and no more than its memory.
# usage: bench/frontend/peers/pdf-peers.sh [build dir]
set -uo pipefail
cd "$(dirname "$0")/../../.."
BUILD=${1:-build}
OUT="$BUILD/bench-pdf"
AFTERWRITING=$(node -p 'require.resolve("afterwriting/awc.js")' 2>/dev/null) || {
  echo "afterwriting is not installed (npm's development dependencies)"
  exit 0
}

npx rolldown -c bench/frontend/peers/pdf-cli.config.mjs >/dev/null 2>&1 || {
  echo "the PDF command could not be bundled"
  exit 0
}
SHAPES=$(node "$OUT/cli/pdf-cli.mjs" prepare "$OUT/fixtures") || exit 0

RUNS=12
WARM_UP=4
ROUNDS=${PDF_BENCH_ROUNDS:-3}
SHAPES=${PDF_BENCH_SHAPES:-$SHAPES}
# The medians of a run's wall and processor times after its warm-up runs, as "wall:cpu".
settled() {
  node -e '
    const runs = process.argv.slice(2 + Number(process.argv[1])).map((run) => run.split(":").map(Number));
    const median = (k) => runs.map((run) => run[k]).sort((a, b) => a - b)[runs.length >> 1];
    console.log(`${median(0)}:${median(1)}`);
  ' "$WARM_UP" $1
}
# min and median of each side's rounds, and of the ratios pair by pair, for wall and processor time.
summary() {
  node -e '
    const [ours, theirs] = process.argv.slice(1).map((list) => list.trim().split(/\s+/).map((round) => round.split(":").map(Number)));
    const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];
    const f = (t, d) => `${Math.min(...t).toFixed(d)}/${median(t).toFixed(d)}`;
    for (const [k, name] of [[0, "wall"], [1, "cpu "]]) {
      const o = ours.map((r) => r[k]);
      const t = theirs.map((r) => r[k]);
      console.log(`${name}  ours ${f(o, 0)} ms   afterwriting ${f(t, 0)} ms   ratio ${f(o.map((v, i) => v / t[i]), 2)}`);
    }
  ' "$1" "$2"
}

echo "warm, document to PDF bytes against afterwriting's parse and PDF, min/median of $ROUNDS rounds; goal ratio ≤ 0.5:"
for shape in $SHAPES; do
  ours=""
  theirs=""
  for _ in $(seq "$ROUNDS"); do
    ours="$ours $(settled "$(node "$OUT/cli/pdf-export.mjs" warm "$OUT/fixtures/$shape.json" "$RUNS")")"
    theirs="$theirs $(settled "$(node bench/frontend/peers/afterwriting-warm.cjs "$OUT/fixtures/$shape.fountain" "$RUNS")")"
  done
  echo "  $shape:"
  summary "$ours" "$theirs" | sed 's/^/    /'
done

echo "cold, one export in a fresh process (whole process, farm-bench, in turn with the peer); goals: ratio ≤ 1, peak memory ratio ≤ 1:"
for shape in ${PDF_BENCH_COLD:-feature talky}; do
  report=$(farm-bench -n 5 --timeout 300 \
    --vs "node $AFTERWRITING --source $OUT/fixtures/$shape.fountain --pdf $OUT/peer-$shape.pdf --overwrite" \
    -- node "$OUT/cli/pdf-export.mjs" export "$OUT/fixtures/$shape.json" "$OUT/ours-$shape.pdf" 2>&1)
  echo "  $shape:"
  echo "$report" | grep -E '^(A|B) (wall s|cpu s|peak MiB)|^A/B (wall|cpu)' | sed 's/^/    /'
  echo "$report" | node -e '
    const rows = require("fs").readFileSync(0, "utf8").split("\n");
    const median = (name) => Number(rows.find((row) => row.startsWith(name))?.trim().split(/\s+/).at(-2));
    const ratio = median("A peak MiB") / median("B peak MiB");
    console.log(`    peak memory ratio ${ratio.toFixed(2)} (medians)`);
  '
done
