#!/usr/bin/env bash
# `catalog offering search` over many catalogs whose offerings pages are
# about PAGE_OFFERINGS offerings (default 500, some 2 MB) each, with an
# offering query that matches nothing, so that the output is empty and the
# memory is what the walk holds. The pages come from one pre-rendered file
# (the emulator's own answer for a catalog of that many offerings, served for
# every catalog with --static-root). Peak memory (/usr/bin/time -v, maximum
# resident set size, median of RUNS runs, interleaved) over 10 and over
# CATALOGS (default 300) catalogs. Target: the peak over CATALOGS at most
# 1.5x the peak over 10. The peak over 10 is shown beside that of
# `curl | jq .` on one page, without a target.
# Usage: [RUNS=5] [CATALOGS=300] [PAGE_OFFERINGS=500] bench/walk.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${1:-build}
case "$BUILD_DIR" in /*) BUILD=$BUILD_DIR ;; *) BUILD=$ROOT/$BUILD_DIR ;; esac
RUNS=${RUNS:-5}
WALK_CATALOGS=${CATALOGS:-300}
OFFERINGS=${PAGE_OFFERINGS:-500}
for tool in jq curl /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ "$WALK_CATALOGS" -ge 10 ] || { echo "CATALOGS must be 10 or more" >&2; exit 1; }
STATIC=$(mktemp -d)
EMULATOR_OPTS="--static-root $STATIC"
CATALOGS=1
source "$ROOT/bench/setup.sh"
source "$ROOT/bench/table.sh"
trap 'stop_emulator; rm -rf "$WORK" "$STATIC"' EXIT

# The page: the emulator's answer for "Bench Catalog", rendered once.
PAGE="$STATIC/page.json"
$CURL "$OFFERINGS_URL" >"$PAGE.tmp"
mv "$PAGE.tmp" "$PAGE"
# The walked catalogs "Walk 001"...: made through the API, each answered the
# page for its offerings.
for i in $(seq 1 "$WALK_CATALOGS"); do
  label=$(printf 'Walk %03d' "$i")
  id=$($CURL -X POST --data "{\"label\":\"$label\",\"resource_group_id\":\"\",\"short_description\":\"\"}" "$LIST_URL" |
    jq -r .id)
  mkdir -p "$STATIC/api/v1-beta/catalogs/$id"
  ln "$PAGE" "$STATIC/api/v1-beta/catalogs/$id/offerings"
done
walked() { $BIN offering search --catalog "$1" --offering "no such offering" --output json; }
[ "$(walked 'Walk 01')" = "[]" ] || { echo "the search over Walk 01.. found something" >&2; exit 1; }
TEN=$($BIN offering search --catalog 'Walk 01' --offering '' --output json | jq length)
ALL=$($BIN offering search --catalog 'Walk' --offering '' --output json | jq length)
[ "$TEN" -eq 10 ] && [ "$ALL" -eq "$WALK_CATALOGS" ] ||
  { echo "the walks see $TEN and $ALL catalogs, not 10 and $WALK_CATALOGS" >&2; exit 1; }
echo "offering search: pages of $(jq '.resources | length' "$PAGE") offerings, $(wc -c <"$PAGE") bytes;" \
  "10 catalogs (Walk 010-019) and $WALK_CATALOGS (Walk)"

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
: >"$WORK/ten" && : >"$WORK/all"
for _ in $(seq "$RUNS"); do
  peak bash -c "$(declare -f walked); BIN='$BIN'; walked 'Walk 01'" >>"$WORK/ten"
  peak bash -c "$(declare -f walked); BIN='$BIN'; walked 'Walk'" >>"$WORK/all"
done
TEN_KB=$(median <"$WORK/ten")
ALL_KB=$(median <"$WORK/all")
CURL_KB=$(peak $CURL -o "$WORK/answer.json" "$ENDPOINT/api/v1-beta/catalogs/$id/offerings")
JQ_KB=$(peak jq . "$WORK/answer.json")
echo "peak memory over 10 catalogs: $(tr '\n' ' ' <"$WORK/ten")kB (median $TEN_KB kB);" \
  "over $WALK_CATALOGS: $(tr '\n' ' ' <"$WORK/all")kB (median $ALL_KB kB); curl | jq . on one page: $((CURL_KB + JQ_KB)) kB"
echo "target: $WALK_CATALOGS catalogs <= 1.5x 10 catalogs:" \
  "$(awk -v a="$ALL_KB" -v t="$TEN_KB" 'BEGIN {printf "%.2fx, %s", a / t, (a <= 1.5 * t) ? "met" : "missed"}')"
bench_row_report "offering search, 10 catalogs of $OFFERINGS-offering pages: peak memory vs curl | jq . of one page" \
  "$TEN_KB" "$((CURL_KB + JQ_KB))" kB
bench_row "offering search, $WALK_CATALOGS catalogs of $OFFERINGS-offering pages: peak memory vs 10 catalogs" \
  "$ALL_KB" "$TEN_KB" 1.5 kB
