#!/usr/bin/env bash
# The JSON output of a large catalog, as scripts read it: `offering list
# --catalog NAME --output json` and `catalog get --public --output json` of
# catalogs of 12,500, 25,000 and 50,000 offerings (every version published to
# the public, so that the public listing holds them all), as whole processes
# against the local emulator over HTTPS, side by side with `curl | jq .` on
# the same answer with the same headers. Both answers are the emulator's own,
# rendered once and then served from their files (--static-root, as in
# bench/offering.sh), so that the times are those of the clients. Targets,
# at each size: the time at most that of `curl | jq .` (medians of the runs
# pooled over interleaved rounds, see bench/rounds.sh) and the peak memory
# (/usr/bin/time -v, maximum resident set size) at most jq's on the saved
# answer. Each size runs against an emulator of its own. The RUNS of the
# other benchmarks does not apply: a run of the largest size takes seconds
# for each program.
# Usage: [JSON_OUTPUT_RUNS=3] [SIZES="12500 25000 50000"] bench/json_output.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${1:-build}
case "$BUILD_DIR" in /*) BUILD=$BUILD_DIR ;; *) BUILD=$ROOT/$BUILD_DIR ;; esac
RUNS=${JSON_OUTPUT_RUNS:-3}
SIZES=${SIZES:-12500 25000 50000}
for tool in hyperfine jq curl /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

if [ -z "${JSON_OUTPUT_SIZE:-}" ]; then
  for size in $SIZES; do
    echo "== $size offerings"
    JSON_OUTPUT_SIZE=$size bash "$0" "$BUILD_DIR"
  done
  exit 0
fi

OFFERINGS=$JSON_OUTPUT_SIZE
PUBLISH_ALL=1
STATIC=$(mktemp -d)
EMULATOR_OPTS="--static-root $STATIC"
source "$ROOT/bench/setup.sh"
source "$ROOT/bench/table.sh"
source "$ROOT/bench/rounds.sh"
trap 'stop_emulator; rm -rf "$WORK" "$STATIC"' EXIT
PUBLIC_PATH=/api/v1-beta/offerings
PUBLIC_URL="$ENDPOINT$PUBLIC_PATH?catalog=&select=public&digest=true"
LIST_JSON="$BIN offering list --catalog '$CATALOG_NAME' --output json"
GET_JSON="$BIN get --public --output json"

printf '#!/bin/bash\nset -o pipefail\ncurl -s --fail --compressed --cacert %s -H @%s "$1" | jq .\n' "$CERT" "$HEADERS" \
  >"$WORK/curl-jq"
chmod +x "$WORK/curl-jq"

# Both answers rendered once by the emulator, then served from their files
# (the file of a path answers whatever its query).
serve_from_file() {
  local path=$1 url=$2
  mkdir -p "$(dirname "$STATIC$path")"
  $CURL "$url" >"$STATIC/answer.tmp"
  mv "$STATIC/answer.tmp" "$STATIC$path"
}
serve_from_file "/api/v1-beta/catalogs/$CATALOG_ID/offerings" "$OFFERINGS_URL"
serve_from_file "$PUBLIC_PATH" "$PUBLIC_URL"

# The output is checked once before timing: the records written are those of
# the answer (jq -S puts the members of both in one order).
check() {
  local what=$1 command=$2 url=$3 ours=$4 theirs=$5
  eval "$command" >"$WORK/ours.json"
  $CURL "$url" >"$WORK/answer.json"
  local count
  count=$(jq '.resources | length' "$WORK/answer.json")
  [ "$count" -ge "$OFFERINGS" ] || { echo "$what: the answer holds $count offerings, not $OFFERINGS" >&2; exit 1; }
  jq -cS "$ours" "$WORK/ours.json" >"$WORK/ours.records"
  jq -cS "$theirs" "$WORK/answer.json" >"$WORK/theirs.records"
  cmp -s "$WORK/ours.records" "$WORK/theirs.records" || { echo "$what: the output differs from the answer" >&2; exit 1; }
  echo "$what: $count offerings, $(wc -c <"$WORK/answer.json") bytes from the service, $(wc -c <"$WORK/ours.json") bytes written"
}

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }

# measure LABEL COMMAND URL: one row of time and one of peak memory.
measure() {
  local label=$1 command=$2 url=$3
  local ours_kb jq_kb
  $CURL -o "$WORK/answer.json" "$url"
  ours_kb=$(peak bash -c "exec $command")
  jq_kb=$(peak jq . "$WORK/answer.json")
  echo "$label: peak memory orbisel $ours_kb kB, jq . $jq_kb kB"
  hyperfine_rounds "$WORK/$label.json" "$RUNS" 1 \
    -n "orbisel" "$command" \
    -n "curl | jq" "$WORK/curl-jq $url"
  jq -r '.results[] | "\(.command): median \(.median * 1000 | round) ms, mean \(.mean * 1000 | round) ms"' \
    "$WORK/$label.json"
  bench_row_hyperfine "$label, $OFFERINGS offerings vs curl | jq ." "$WORK/$label.json" "orbisel" "curl | jq" 1
  bench_row "$label, $OFFERINGS offerings: peak memory vs jq ." "$ours_kb" "$jq_kb" 1 kB
}

check "offering list --output json" "$LIST_JSON" "$OFFERINGS_URL" .resources .resources
check "catalog get --public --output json" "$GET_JSON" "$PUBLIC_URL" .offerings .resources
measure "offering list --output json" "$LIST_JSON" "$OFFERINGS_URL"
measure "catalog get --public --output json" "$GET_JSON" "$PUBLIC_URL"
