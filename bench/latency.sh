#!/usr/bin/env bash
# Read commands at a real network distance: the emulator serves HTTPS with
# LATENCY ms (default 50) added to every answer and to every new connection.
# An account of CATALOGS catalogs (default 20) with OFFERINGS offerings each
# (default 50). Each read command of the plug-in is timed in one hyperfine run
# side by side with curl fetching the same URLs with the same headers, read
# from the emulator's request log of one run of the command: one curl process
# fetching them in the same order over one connection; for `offering search`,
# one curl for the listing, then `curl --parallel --parallel-max 8` for the
# offerings pages. Figures: median wall time, that time in round trips
# (wall / LATENCY), and the ratio to curl. Targets: every command at most
# 1.05x curl, `offering search` at most 1.2x.
# Usage: [RUNS=10] [LATENCY=50] bench/latency.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${1:-build}
case "$BUILD_DIR" in /*) BUILD=$BUILD_DIR ;; *) BUILD=$ROOT/$BUILD_DIR ;; esac
RUNS=${RUNS:-10}
LATENCY=${LATENCY:-50}
OFFERINGS=${OFFERINGS:-50}
CATALOGS=${CATALOGS:-20}
for tool in hyperfine jq curl; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
"$BUILD/kantile-emulator" --help | grep -q -- '--latency' || { echo "the emulator has no --latency option" >&2; exit 1; }
EMULATOR_OPTS="--latency $LATENCY"
source "$ROOT/bench/setup.sh"
source "$ROOT/bench/table.sh"

OFFERING_LABEL=$($CURL "$OFFERINGS_URL" | jq -r '.resources[0].label')
declare -a NAMES COMMANDS
add() { NAMES+=("$1"); COMMANDS+=("$2"); }
add "catalog list --output json" "$BIN list --output json"
add "catalog get (tree)" "$BIN get --catalog '$CATALOG_NAME'"
add "offering list" "$BIN offering list --catalog '$CATALOG_NAME'"
add "offering get" "$BIN offering get --catalog '$CATALOG_NAME' --offering '$OFFERING_LABEL'"
add "offering search" "$BIN offering search"
add "filter get" "$BIN filter get --catalog '$CATALOG_NAME'"
add "service search" "$BIN ktsearch database"

# The URLs one run of a command asks for, in order, from the request log
# (the update check's listing and the token service left out).
urls_of() {
  : >"$WORK/requests.log"
  eval "$1" >/dev/null
  awk -F'\t' -v base="$ENDPOINT" '{
      split($1, f, " ")
      path = f[4]
      if (path ~ /^\/hv\/list\// || path ~ /^\/identity\//) next
      print base path ($2 != "" ? "?" $2 : "")
    }' "$WORK/requests.log"
}

declare -a ARGS
for i in "${!NAMES[@]}"; do
  mapfile -t urls < <(urls_of "${COMMANDS[$i]}")
  [ "${#urls[@]}" -gt 0 ] || { echo "${NAMES[$i]}: no request logged" >&2; exit 1; }
  peer="$WORK/peer-$i"
  if [ "${NAMES[$i]}" = "offering search" ]; then
    printf '#!/bin/bash\nset -e\n%s %q >/dev/null\n%s --parallel --parallel-max 8 %s >/dev/null\n' \
      "$CURL" "${urls[0]}" "$CURL" "$(printf '%q ' "${urls[@]:1}")" >"$peer"
  else
    printf '#!/bin/bash\nexec %s %s\n' "$CURL" "$(printf '%q ' "${urls[@]}")" >"$peer"
  fi
  chmod +x "$peer"
  echo "${NAMES[$i]}: ${#urls[@]} requests"
  ARGS+=(-n "${NAMES[$i]}: orbisel" "${COMMANDS[$i]}" -n "${NAMES[$i]}: curl" "$peer")
done

hyperfine -N --warmup 2 --runs "$RUNS" --export-json "$WORK/latency.json" "${ARGS[@]}" >/dev/null
echo
printf '%-28s %12s %8s %12s %8s %7s\n' command orbisel "RTs" curl "RTs" ratio
for name in "${NAMES[@]}"; do
  jq -r --arg n "$name" --argjson l "$LATENCY" '
    (.results[] | select(.command == "\($n): orbisel") | .median * 1000) as $o
    | (.results[] | select(.command == "\($n): curl") | .median * 1000) as $c
    | [$n, $o, $o / $l, $c, $c / $l, $o / $c] | @tsv' "$WORK/latency.json" |
    awk -F'\t' '{printf "%-28s %9.1f ms %8.1f %9.1f ms %8.1f %6.2fx\n", $1, $2, $3, $4, $5, $6}'
  target=1.05
  [ "$name" = "offering search" ] && target=1.2
  bench_row_hyperfine "latency ${LATENCY} ms: $name" "$WORK/latency.json" "$name: orbisel" "$name: curl" "$target"
done
