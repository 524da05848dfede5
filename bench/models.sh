#!/usr/bin/env bash
# Decoding and re-encoding an offerings page of 10,000 offerings: the records
# round trip against `jq .` on the same bytes (speed with hyperfine, peak
# memory with /usr/bin/time -v).
# Usage: [RUNS=10] bench/models.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
RUNS=${RUNS:-10}
BIN="$BUILD_DIR/bench_models"
for tool in hyperfine jq /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$BIN" ] || cmake --build "$BUILD_DIR" --target bench_models

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PAGE="$WORK/offerings.json"
"$BIN" generate "$PAGE" 10000
ls -l "$PAGE"

# The output of the round trip must be the same document as the input.
"$BIN" roundtrip "$PAGE" | jq -cS . > "$WORK/ours.json"
jq -cS . "$PAGE" > "$WORK/theirs.json"
cmp -s "$WORK/ours.json" "$WORK/theirs.json" || { echo "round trip changed the document" >&2; exit 1; }

hyperfine --warmup 1 --runs "$RUNS" --export-json "$WORK/result.json" \
  -n records "$BIN roundtrip $PAGE >/dev/null" \
  -n jq "jq . <$PAGE >/dev/null"

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }
OURS_KB=$(peak "$BIN" roundtrip "$PAGE")
JQ_KB=$(peak jq . <"$PAGE")
echo "peak resident memory (KiB): records $OURS_KB  jq $JQ_KB"
source bench/table.sh
bench_row_hyperfine "records: decode + encode 10,000 offerings vs jq ." "$WORK/result.json" records jq 1
bench_row "records: peak memory vs jq ." "$OURS_KB" "$JQ_KB" 1 kB
