#!/usr/bin/env bash
# PDF export beside afterwriting 1.17.3 (a development dependency, run whole as
# a peer, never read): the 120-page script and four shapes real scripts take.
#   warm: each side's runs in one process after four runs that warm it up,
#         ours (document to bytes) against afterwriting's parse and PDF;
#         three rounds, each side in turn; goal ours ≤ 0.5× the peer.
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
ROUNDS=3
# The median of a run's times after its warm-up runs.
settled() { node -e 'const t = process.argv.slice(1 + Number(process.argv[1])).map(Number).sort((a, b) => a - b); console.log(t[t.length >> 1]);' "$WARM_UP" $1; }
# min and median of a list, and of the ratios of two lists pair by pair.
summary() {
  node -e '
    const [ours, theirs] = process.argv.slice(1).map((list) => list.trim().split(/\s+/).map(Number));
    const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];
    const ratios = ours.map((o, k) => o / theirs[k]);
    const f = (t, d) => `${Math.min(...t).toFixed(d)}/${median(t).toFixed(d)}`;
    console.log(`ours ${f(ours, 0)} ms   afterwriting ${f(theirs, 0)} ms   ratio ${f(ratios, 2)} (min/median of ${ours.length} rounds)`);
  ' "$1" "$2"
}

echo "warm, document to PDF bytes against afterwriting's parse and PDF; goal ratio ≤ 0.5:"
for shape in $SHAPES; do
  ours=""
  theirs=""
  for _ in $(seq "$ROUNDS"); do
    ours="$ours $(settled "$(node "$OUT/cli/pdf-export.mjs" warm "$OUT/fixtures/$shape.json" "$RUNS")")"
    theirs="$theirs $(settled "$(node bench/frontend/peers/afterwriting-warm.cjs "$OUT/fixtures/$shape.fountain" "$RUNS")")"
  done
  printf '  %-15s %s\n' "$shape" "$(summary "$ours" "$theirs")"
done

echo "cold, one export in a fresh process (whole process, farm-bench, in turn with the peer); goals: wall ratio ≤ 1, peak memory ratio ≤ 1:"
for shape in feature talky; do
  report=$(farm-bench -n 5 --timeout 300 \
    --vs "node $AFTERWRITING --source $OUT/fixtures/$shape.fountain --pdf $OUT/peer-$shape.pdf --overwrite" \
    -- node "$OUT/cli/pdf-export.mjs" export "$OUT/fixtures/$shape.json" "$OUT/ours-$shape.pdf" 2>&1)
  echo "  $shape:"
  echo "$report" | grep -E '^(A|B) (wall s|peak MiB)|^A/B wall' | sed 's/^/    /'
  echo "$report" | node -e '
    const rows = require("fs").readFileSync(0, "utf8").split("\n");
    const median = (name) => Number(rows.find((row) => row.startsWith(name))?.trim().split(/\s+/).at(-2));
    const ratio = median("A peak MiB") / median("B peak MiB");
    console.log(`    peak memory ratio ${ratio.toFixed(2)} (medians)`);
  '
done
