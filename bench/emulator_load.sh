#!/usr/bin/env bash
# Catalog reads through the development host by PARALLEL plug-in runs at
# once (default 32) for DURATION seconds (default 30) against the emulator over HTTPS,
# alone and while SLOW clients send their requests one byte a second and IDLE
# connections stay open (bench/emulator_load.py). Prints the reads done in
# each case.
#   BUILD_DIR=build bash bench/emulator_load.sh
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-build}
BUILD=${BUILD:-$ROOT/$BUILD_DIR}
OFFERINGS=${OFFERINGS:-10}
PARALLEL=${PARALLEL:-32}
SECONDS_EACH=${DURATION:-30}
SLOW=${SLOW:-40}
IDLE=${IDLE:-100}
# shellcheck source=bench/setup.sh
source "$ROOT/bench/setup.sh"

reads() {
  local end=$(($(date +%s) + SECONDS_EACH)) i
  for ((i = 0; i < PARALLEL; i++)); do
    (
      n=0
      while [ "$(date +%s)" -lt "$end" ]; do
        timeout 60 "$ZOLT" catalog list >/dev/null 2>&1 && n=$((n + 1))
      done
      echo "$n"
    ) &
  done | awk '{ s += $1 } END { print s }'
}

echo "alone: $(reads) reads in ${SECONDS_EACH} s by $PARALLEL runs at once"
python3 "$ROOT/bench/emulator_load.py" "$ENDPOINT" --cacert "$CERT" --slow "$SLOW" --idle "$IDLE" --workers 0 \
  --seconds $((SECONDS_EACH + 10)) >/dev/null &
LOAD=$!
sleep 3
echo "beside $SLOW slow clients and $IDLE idle connections: $(reads) reads in ${SECONDS_EACH} s by $PARALLEL runs at once"
kill "$LOAD" 2>/dev/null || true
wait "$LOAD" 2>/dev/null || true
