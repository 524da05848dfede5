#!/usr/bin/env bash
# The read commands end to end, as whole processes against the local emulator
# over HTTPS, side by side with curl fetching the same URL with the same
# headers and verifying the same certificate:
#   - `catalog list --output json` vs `curl -s` and `curl -s | jq .`
#   - `catalog get --catalog NAME` (tree view) of a catalog holding OFFERINGS
#     offerings vs curl of the offerings URL the command reads (and curl | jq)
# The plug-in process is timed itself, started the way the host starts it
# (namespace and host name in the environment, the words below `catalog` as
# arguments). Targets: the JSON list at most 1.0x curl, the tree at most 1.1x
# curl (medians; the runs of each command are pooled over interleaved rounds,
# see bench/rounds.sh).
#
# Two trust set-ups are timed:
#   - system store: the emulator's certificate is trusted the way a service's
#     certificate authority is in production, through the system trust store
#     (bundle and hashed directory), and both programs use their default trust
#     settings. The store is a copy of /etc/ssl/certs with the certificate
#     added, mounted over /etc/ssl/certs in a private mount namespace that
#     only the timed processes see (needs root and unshare; skipped otherwise).
#     The targets are read from this run.
#   - named certificate: both are pointed at the one certificate file
#     (SSL_CERT_FILE for the plug-in, --cacert for curl).
# Usage: [RUNS=30] [OFFERINGS=2000] bench/catalog.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${1:-build}
case "$BUILD_DIR" in /*) BUILD=$BUILD_DIR ;; *) BUILD=$ROOT/$BUILD_DIR ;; esac
RUNS=${RUNS:-30}
OFFERINGS=${OFFERINGS:-2000}
for tool in hyperfine jq curl; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
source "$ROOT/bench/setup.sh"
source "$ROOT/bench/table.sh"
source "$ROOT/bench/rounds.sh"
PLUGIN_LIST="$BIN list --output json"
PLUGIN_GET="$BIN get --catalog '$CATALOG_NAME'"

# Each command's output is checked once before timing.
$PLUGIN_LIST >"$WORK/list.json"
$CURL "$LIST_URL" | jq '.resources' >"$WORK/list.curl.json"
if ! cmp -s <(jq -S . "$WORK/list.json") <(jq -S . "$WORK/list.curl.json"); then
  echo "catalog list --output json differs from the service's list:" >&2
  diff <(jq -S . "$WORK/list.json") <(jq -S . "$WORK/list.curl.json") | head -20 >&2
  exit 1
fi
eval "$PLUGIN_GET" >"$WORK/tree.txt"
$CURL "$OFFERINGS_URL" >"$WORK/offerings.json"
COUNT=$(jq '.resources | length' "$WORK/offerings.json")
[ "$COUNT" -eq "$OFFERINGS" ] || { echo "the catalog holds $COUNT offerings, not $OFFERINGS" >&2; exit 1; }
# Every offering and every version locator of the answer appears in the tree.
jq -r '.resources[] | .label, (.kinds[].versions[] | "\(.version_locator)")' "$WORK/offerings.json" | sort -u \
  >"$WORK/expected.txt"
missing=$(grep -F -o -f "$WORK/expected.txt" "$WORK/tree.txt" | sort -u | comm -23 "$WORK/expected.txt" - | head -5)
if [ -n "$missing" ] || ! tail -n1 "$WORK/tree.txt" | grep -q '^OK$'; then
  echo "the tree view lacks offerings or the OK line; first missing: ${missing:-none}" >&2
  exit 1
fi
echo "catalog list: $(jq length "$WORK/list.json") catalogs ($(wc -c <"$WORK/list.curl.json") bytes as jq prints them)"
echo "catalog get: $COUNT offerings ($(wc -c <"$WORK/offerings.json") bytes from the service, $(wc -l <"$WORK/tree.txt") tree lines)"

# How much of each exchange is the emulator's own work: the time from the
# request to the first byte of the answer, as curl reports it (median of 5).
ttfb() {
  for _ in 1 2 3 4 5; do $CURL -o /dev/null -w '%{time_starttransfer}\n' "$1"; done |
    sort -n | sed -n 3p | awk '{printf "%.1f ms", $1 * 1000}'
}
echo "time to the first byte of the answer: list $(ttfb "$LIST_URL"), offerings $(ttfb "$OFFERINGS_URL")"

# hyperfine starts every command without a shell; the pipe runs in a small
# bash script, so its figures include one bash start.
printf '#!/bin/bash\nset -o pipefail\ncurl -s --fail --compressed -H @%s %s "$1" | jq .\n' "$HEADERS" '"${@:2}"' \
  >"$WORK/curl-jq"
chmod +x "$WORK/curl-jq"

# The six commands timed in interleaved rounds; $1 names the result file, the rest
# are curl's trust options (none: its defaults).
compare() {
  local result=$1
  shift
  local curl="curl -s --fail --compressed -H @$HEADERS${*:+ $*}"
  hyperfine_rounds "$result" "$RUNS" 3 \
    -n "list: orbisel" "$PLUGIN_LIST" \
    -n "list: curl" "$curl $LIST_URL" \
    -n "list: curl | jq" "$WORK/curl-jq $LIST_URL $*" \
    -n "get: orbisel" "$PLUGIN_GET" \
    -n "get: curl" "$curl $OFFERINGS_URL" \
    -n "get: curl | jq" "$WORK/curl-jq $OFFERINGS_URL $*"
}

report() {
  jq -r '
    def ms: . * 1000 | . * 100 | round / 100;
    def x: . * 100 | round / 100;
    .results as $r
    | ($r | map({key: .command, value: .}) | from_entries) as $by
    | $r[]
    | (.command | split(":")[0]) as $group
    | $by["\($group): curl"] as $curl
    | "\(.command): mean \(.mean | ms) ms, median \(.median | ms) ms, \(.mean / $curl.mean | x)x curl (mean), \(.median / $curl.median | x)x curl (median)"' \
    "$1"
}

targets() {
  jq -r '
    .results as $r | ($r | map({key: .command, value: .mean}) | from_entries) as $m
    | "targets: list \($m["list: orbisel"] / $m["list: curl"] | . * 100 | round / 100)x curl (<= 1.0), get \($m["get: orbisel"] / $m["get: curl"] | . * 100 | round / 100)x curl (<= 1.1)"' \
    "$1"
}

echo
echo "== named certificate: SSL_CERT_FILE for the plug-in, --cacert for curl"
compare "$WORK/named.json" --cacert "$CERT"
report "$WORK/named.json"
rows() {
  bench_row_hyperfine "catalog list --output json ($1)" "$2" "list: orbisel" "list: curl" 1.0
  bench_row_hyperfine "catalog get, $OFFERINGS-offering tree ($1)" "$2" "get: orbisel" "get: curl" 1.1
}
rows "named certificate" "$WORK/named.json"

echo
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
  echo "== system store: the certificate in a copy of /etc/ssl/certs, default trust settings"
  make_system_store
  unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE
  export -f compare hyperfine_rounds
  export WORK RUNS ROUNDS HEADERS LIST_URL OFFERINGS_URL PLUGIN_LIST PLUGIN_GET
  # Both must verify the emulator through the copied store alone.
  unshare --mount --propagation private bash -c '
    set -euo pipefail
    mount --bind "$1" /etc/ssl/certs
    $PLUGIN_LIST >/dev/null
    curl -s --fail --compressed -H @"$HEADERS" "$LIST_URL" >/dev/null
    compare "$WORK/system.json"' _ "$STORE"
  report "$WORK/system.json"
  rows "system store" "$WORK/system.json"
  targets "$WORK/system.json"
else
  echo "== system store: skipped (needs root and unshare); the targets are read from the named-certificate run"
  targets "$WORK/named.json"
fi
