#!/usr/bin/env bash
# `catalog offering list --catalog NAME` (tree view) of a catalog holding
# OFFERINGS offerings, as a whole process against the local emulator over
# HTTPS, side by side with curl fetching the offerings URL the command reads
# (and `curl | jq .`), with the same headers and verifying the same
# certificate. Besides the offerings the command reads the catalog list once
# to resolve the name. Targets: the tree at most 1.2x curl (means of one
# hyperfine run); peak memory (/usr/bin/time -v, maximum resident set size)
# at most that of `curl | jq .` on the same answer.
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
BIN="$BUILD/orbisel"
EMU="$BUILD/kantile-emulator"
ZOLT="$BUILD/zoltcloud"
for tool in hyperfine jq curl /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
for exe in "$BIN" "$EMU" "$ZOLT"; do
  [ -x "$exe" ] || { echo "missing: $exe (cmake --build $BUILD_DIR --target orbisel kantile-emulator zoltcloud)" >&2; exit 1; }
done

WORK=$(mktemp -d)
EMU_PID=""
stop_emulator() {
  if [ -n "$EMU_PID" ]; then
    kill "$EMU_PID" 2>/dev/null || true
    wait "$EMU_PID" 2>/dev/null || true
    EMU_PID=""
  fi
}
trap 'stop_emulator; rm -rf "$WORK"' EXIT

# Starts the emulator with the given options and sets URL to the address it
# prints once it accepts connections.
start_emulator() {
  "$EMU" --listen 127.0.0.1:0 "$@" >"$WORK/emulator.out" 2>"$WORK/emulator.err" &
  EMU_PID=$!
  URL=""
  for _ in $(seq 300); do
    URL=$(head -n1 "$WORK/emulator.out" 2>/dev/null || true)
    [ -n "$URL" ] && return 0
    kill -0 "$EMU_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the emulator did not start:" >&2
  cat "$WORK/emulator.err" >&2
  exit 1
}

# The seeded data set, saved by a clean stop, plus one catalog holding
# OFFERINGS offerings: copies of the seeded catalog's offerings in turn, each
# with its own IDs, labels and version locators.
start_emulator --state "$WORK/seed.json"
stop_emulator
CATALOG_ID=b3e7c0de-0000-4000-8000-00000000b3e7
CATALOG_NAME="Bench Catalog"
jq --argjson n "$OFFERINGS" --arg cid "$CATALOG_ID" --arg name "$CATALOG_NAME" '
  def pad($w): tostring | ("000000000000" + .) | .[-$w:];
  (.catalogs[] | select(.catalog.label == "Dev Catalog")) as $dev
  | $dev.catalog.id as $old
  | .catalogs += [{
      account: $dev.account,
      catalog: ($dev.catalog | .id = $cid | .label = $name | .short_description = "Benchmark catalog"
                | .crn = (.crn | sub($old; $cid))),
      offerings: [range(0; $n) as $i
        | $dev.offerings[$i % ($dev.offerings | length)]
        | ("0ff" + ($i | pad(5)) + "-0000-4000-8000-" + ($i | pad(12))) as $oid
        | .id = $oid | ._id = $oid
        | .crn = (.crn | sub($old; $cid) | sub("offering:.*$"; "offering:" + $oid))
        | .label = "\(.label)-\($i)" | .name = "\(.name)-\($i)"
        | .kinds |= [to_entries[] | .key as $k | .value
            | .versions |= [to_entries[] | .key as $v | .value
                | ("7e5" + ($i | pad(5)) + "-\($k)\($v)00-4000-8000-" + ($i | pad(12))) as $vid
                | .id = $vid | .version_locator = "\($cid).\($vid)"]]]
    }]' "$WORK/seed.json" >"$WORK/state.json"

start_emulator --tls-self-signed --write-cert "$WORK/cert.pem" --state "$WORK/state.json"
# The certificate names localhost; an endpoint host without a dot is the
# service's address as it stands.
ENDPOINT=${URL/127.0.0.1/localhost}
CERT="$WORK/cert.pem"

export ZOLTCLOUD_CONFIG_HOME="$WORK/config"
export SSL_CERT_FILE="$CERT"
unset SSL_CERT_DIR ZOLTCLOUD_TRACE HALVANE_TRACE KANTILE_ENDPOINT PANDEX_ENDPOINT RESOURCE_CATALOG_ENDPOINT \
  HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
mkdir -p "$ZOLTCLOUD_CONFIG_HOME"
"$ZOLT" login -a "$ENDPOINT" --apikey emu-dev-apikey >/dev/null
"$ZOLT" target -g default >/dev/null
# Writes the host's metadata cache and the plug-in's configuration once, so
# that no timed run does first-time work.
"$ZOLT" catalog list >/dev/null

# The identity headers the plug-in sends, from the host configuration.
CONFIG="$ZOLTCLOUD_CONFIG_HOME/config.json"
conf() { jq -r "$1 // \"\"" "$CONFIG"; }
HEADERS="$WORK/headers.txt"
{
  echo "Authorization: $(conf .IAMToken)"
  echo "X-Auth-Refresh-Token: $(conf .IAMRefreshToken)"
  echo "X-Auth-Resource-Account: $(conf .Account.GUID)"
  echo "X-Auth-Resource-Group: $(conf .ResourceGroup.GUID)"
  echo "Accept: application/json"
  echo "Content-Type: application/json"
  echo "Accept-Encoding: gzip"
} >"$HEADERS"
chmod 600 "$HEADERS"
# --compressed decodes the answer; the header above keeps the offer to gzip
# alone, as the plug-in asks.
CURL="curl -s --fail --compressed --cacert $CERT -H @$HEADERS"
LIST_URL="$ENDPOINT/api/v1-beta/catalogs"
OFFERINGS_URL="$ENDPOINT/api/v1-beta/catalogs/$CATALOG_ID/offerings"

# The plug-in as the host runs it.
export ZOLTCLOUD_CLI=zoltcloud ZOLTCLOUD_PLUGIN_NAMESPACE=catalog ZOLTCLOUD_COLOR=false
PLUGIN_TREE="$BIN offering list --catalog '$CATALOG_NAME'"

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

compare() {
  local result=$1
  shift
  local curl="curl -s --fail --compressed -H @$HEADERS${*:+ $*}"
  hyperfine -N --warmup 3 --runs "$RUNS" --export-json "$result" \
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
    | $by["tree: curl"] as $curl
    | "\(.command): mean \(.mean | ms) ms, median \(.median | ms) ms, \(.mean / $curl.mean | x)x curl (mean), \(.median / $curl.median | x)x curl (median)"' \
    "$1"
}

target() {
  jq -r '
    .results as $r | ($r | map({key: .command, value: .mean}) | from_entries) as $m
    | "target: tree \($m["tree: orbisel"] / $m["tree: curl"] | . * 100 | round / 100)x curl (<= 1.2)"' "$1"
}

echo
echo "== named certificate: SSL_CERT_FILE for the plug-in, --cacert for curl"
compare "$WORK/named.json" --cacert "$CERT"
report "$WORK/named.json"

echo
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
  echo "== system store: the certificate in a copy of /etc/ssl/certs, default trust settings"
  STORE="$WORK/ssl-certs"
  cp -a /etc/ssl/certs "$STORE"
  cp "$CERT" "$STORE/kantile-emulator.pem"
  HASH=$(openssl x509 -hash -noout -in "$CERT")
  n=0
  while [ -e "$STORE/$HASH.$n" ]; do n=$((n + 1)); done
  ln -s kantile-emulator.pem "$STORE/$HASH.$n"
  cat "$CERT" >>"$STORE/ca-certificates.crt"
  unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE
  export -f compare
  export WORK RUNS HEADERS OFFERINGS_URL PLUGIN_TREE
  unshare --mount --propagation private bash -c '
    set -euo pipefail
    mount --bind "$1" /etc/ssl/certs
    eval "$PLUGIN_TREE" >/dev/null
    curl -s --fail --compressed -H @"$HEADERS" "$OFFERINGS_URL" >/dev/null
    compare "$WORK/system.json"' _ "$STORE"
  report "$WORK/system.json"
  target "$WORK/system.json"
else
  echo "== system store: skipped (needs root and unshare); the target is read from the named-certificate run"
  target "$WORK/named.json"
fi
