#!/usr/bin/env bash
# Start-up latency: the host starts the plug-in for every command and every
# press of the completion key. Times whole processes in one hyperfine run:
# the hand-shake and a completion request against a trivial C++ program that
# prints one line. Target: each at most 2x the trivial program (median).
# Usage: bench/startup.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
BIN="$PWD/$BUILD/orbisel"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cat >"$WORK/trivial.cpp" <<'CPP'
#include <iostream>
int main() { std::cout << "hello" << std::endl; return 0; }
CPP
g++ -O2 -o "$WORK/trivial" "$WORK/trivial.cpp"
export ZOLTCLOUD_CONFIG_HOME="$WORK/config"
mkdir -p "$ZOLTCLOUD_CONFIG_HOME"
export ZOLTCLOUD_PLUGIN_NAMESPACE=catalog ZOLTCLOUD_CLI=zoltcloud
"$BIN" SendMetadata >/dev/null   # writes the default configuration once
# The completion run starts with the update check; a fresh cached answer (as
# after a check within the last six hours) keeps it from asking the network.
NOW=$(date -u +%Y-%m-%dT%H:%M:%SZ)
mkdir -p "$ZOLTCLOUD_CONFIG_HOME/plugins/orbisel"
printf '{"latest-prod-version": "0.5.2", "latest-prod-version-checked": "%s"}\n' "$NOW" \
  >"$ZOLTCLOUD_CONFIG_HOME/plugins/orbisel/config.json"
# A start takes a few milliseconds, so a few runs say little: at least 100
# runs whatever RUNS asks of the longer benchmarks (bench/run passes it on).
RUNS=${RUNS:-300}
[ "$RUNS" -ge 100 ] || RUNS=100
hyperfine -N --warmup 20 --runs "$RUNS" --export-json "$WORK/result.json" \
  -n trivial "$WORK/trivial" \
  -n SendMetadata "$BIN SendMetadata" \
  -n completion "$BIN SendCompletion offering cre"
jq -r '.results as $r | ($r[] | select(.command=="trivial") | .median) as $base |
  $r[] | "\(.command): median \(.median*1000 | .*100|round/100) ms, \(.median/$base | .*100|round/100)x trivial"' \
  "$WORK/result.json"
source bench/table.sh
bench_row_hyperfine "start-up: hand-shake vs trivial program" "$WORK/result.json" SendMetadata trivial 2
bench_row_hyperfine "start-up: completion vs trivial program" "$WORK/result.json" completion trivial 2
