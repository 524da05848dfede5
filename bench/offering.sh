#!/usr/bin/env bash
# `catalog offering list --catalog NAME` (tree view) of a catalog holding
# OFFERINGS offerings, as a whole process against the local emulator over
# HTTPS, side by side with `curl | jq .` and curl alone fetching the
# offerings URL the command reads, with the same headers and verifying the
# same certificate. The offerings answer is the emulator's own, rendered once
# and then served from that file (--static-root, same bytes and headers), so
# that the times are those of the clients rather than of the emulator's
# rendering. Besides the offerings the command reads the catalog list once
# to resolve the name. Targets: the tree at most 0.5x `curl | jq .` (medians
# of the runs pooled over interleaved rounds, see bench/rounds.sh), the ratio
# to curl alone reported without a target; peak memory (/usr/bin/time -v,
# maximum resident set size) at most that of `curl | jq .` on the same
# answer.
#
# Two trust set-ups are timed, as in bench/catalog.sh:
#   - system store: the emulator's certificate in a copy of /etc/ssl/certs
#     mounted in a private mount namespace, default trust settings for both
#     programs (needs root and unshare; skipped otherwise). The time target is
#     read from this run.
#   - named certificate: SSL_CERT_FILE for the plug-in, --cacert for curl.
# Usage: [RUNS=20] [OFFERINGS=10000] bench/offering.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${1:-build}
case "$BUILD_DIR" in /*) BUILD=$BUILD_DIR ;; *) BUILD=$ROOT/$BUILD_DIR ;; esac
RUNS=${RUNS:-20}
OFFERINGS=${OFFERINGS:-10000}
for tool in hyperfine jq curl /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
STATIC=$(mktemp -d)
EMULATOR_OPTS="--static-root $STATIC"
source "$ROOT/bench/setup.sh"
source "$ROOT/bench/table.sh"
source "$ROOT/bench/rounds.sh"
trap 'stop_emulator; rm -rf "$WORK" "$STATIC"' EXIT
PLUGIN_TREE="$BIN offering list --catalog '$CATALOG_NAME'"

# The answer rendered once by the emulator, then served from its file.
ANSWER_FILE="$STATIC/api/v1-beta/catalogs/$CATALOG_ID/offerings"
mkdir -p "$(dirname "$ANSWER_FILE")"
$CURL "$OFFERINGS_URL" >"$STATIC/answer.tmp"
mv "$STATIC/answer.tmp" "$ANSWER_FILE"
for _ in 1 2 3; do $CURL "$OFFERINGS_URL" >/dev/null; done

# The output is checked once before timing: every offering and every version
# locator of the answer appears in the tree.
eval "$PLUGIN_TREE" >"$WORK/tree.txt"
$CURL "$OFFERINGS_URL" >"$WORK/offerings.json"
COUNT=$(jq '.resources | length' "$WORK/offerings.json")
[ "$COUNT" -eq "$OFFERINGS" ] || { echo "the catalog holds $COUNT offerings, not $OFFERINGS" >&2; exit 1; }
jq -r '.resources[] | .label, (.kinds[].versions[] | "\(.version_locator)")' "$WORK/offerings.json" | sort -u \
  >"$WORK/expected.txt"
missing=$(grep -F -o -f "$WORK/expected.txt" "$WORK/tree.txt" | sort -u | comm -23 "$WORK/expected.txt" - | head -5)
if [ -n "$missing" ]; then
  echo "the tree view lacks offerings; first missing: $missing" >&2
  exit 1
fi
echo "offering list: $COUNT offerings ($(wc -c <"$WORK/offerings.json") bytes from the service, $(wc -l <"$WORK/tree.txt") tree lines)"

printf '#!/bin/bash\nset -o pipefail\ncurl -s --fail --compressed -H @%s %s "$1" | jq .\n' "$HEADERS" '"${@:2}"' \
  >"$WORK/curl-jq"
chmod +x "$WORK/curl-jq"

# Peak memory: the largest resident set of the plug-in, and the sum of curl's
# and jq's in the pipe (each measured on its own, output discarded).
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }
PLUGIN_KB=$(peak bash -c "exec $PLUGIN_TREE")
CURL_KB=$(peak $CURL -o "$WORK/answer.json" "$OFFERINGS_URL")
JQ_KB=$(peak jq . "$WORK/answer.json")
echo "peak memory: orbisel ${PLUGIN_KB} kB; curl ${CURL_KB} kB + jq . ${JQ_KB} kB = $((CURL_KB + JQ_KB)) kB" \
  "(target: orbisel <= curl | jq .: $([ "$PLUGIN_KB" -le $((CURL_KB + JQ_KB)) ] && echo met || echo missed))"
bench_row "offering list, $OFFERINGS-offering tree: peak memory vs curl | jq ." "$PLUGIN_KB" "$((CURL_KB + JQ_KB))" 1 kB

compare() {
  local result=$1
  shift
  local curl="curl -s --fail --compressed -H @$HEADERS${*:+ $*}"
  hyperfine_rounds "$result" "$RUNS" 3 \
    -n "tree: orbisel" "$PLUGIN_TREE" \
    -n "tree: curl" "$curl $OFFERINGS_URL" \
    -n "tree: curl | jq" "$WORK/curl-jq $OFFERINGS_URL $*"
}

report() {
  jq -r '
    def ms: . * 1000 | . * 100 | round / 100;
    def x: . * 100 | round / 100;
    .results as $r
    | ($r | map({key: .command, value: .}) | from_entries) as $by
    | $r[]
    | $by["tree: curl | jq"] as $jq
    | $by["tree: curl"] as $curl
    | "\(.command): mean \(.mean | ms) ms, median \(.median | ms) ms, \(.median / $jq.median | x)x curl | jq (median), \(.median / $curl.median | x)x curl (median)"' \
    "$1"
}

target() {
  jq -r '
    .results as $r | ($r | map({key: .command, value: .median}) | from_entries) as $m
    | "target: tree \($m["tree: orbisel"] / $m["tree: curl | jq"] | . * 100 | round / 100)x curl | jq . (<= 0.5);"
      + " \($m["tree: orbisel"] / $m["tree: curl"] | . * 100 | round / 100)x curl (no target)"' "$1"
}

# The two rows of one timed run: against curl | jq . (target) and against
# curl alone (no target).
rows() {
  bench_row_hyperfine "offering list, $OFFERINGS-offering tree vs curl | jq . ($1)" "$2" "tree: orbisel" "tree: curl | jq" 0.5
  local ours peer
  ours=$(jq -r '.results[] | select(.command == "tree: orbisel") | .median * 1000' "$2")
  peer=$(jq -r '.results[] | select(.command == "tree: curl") | .median * 1000' "$2")
  bench_row_report "offering list, $OFFERINGS-offering tree vs curl ($1)" "$ours" "$peer" ms
}

echo
echo "== named certificate: SSL_CERT_FILE for the plug-in, --cacert for curl"
compare "$WORK/named.json" --cacert "$CERT"
report "$WORK/named.json"
rows "named certificate" "$WORK/named.json"

echo
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
  echo "== system store: the certificate in a copy of /etc/ssl/certs, default trust settings"
  make_system_store
  unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE
  export -f compare hyperfine_rounds
  export WORK RUNS ROUNDS HEADERS OFFERINGS_URL PLUGIN_TREE
  unshare --mount --propagation private bash -c '
    set -euo pipefail
    mount --bind "$1" /etc/ssl/certs
    eval "$PLUGIN_TREE" >/dev/null
    curl -s --fail --compressed -H @"$HEADERS" "$OFFERINGS_URL" >/dev/null
    compare "$WORK/system.json"' _ "$STORE"
  report "$WORK/system.json"
  rows "system store" "$WORK/system.json"
  target "$WORK/system.json"
else
  echo "== system store: skipped (needs root and unshare); the target is read from the named-certificate run"
  target "$WORK/named.json"
fi
