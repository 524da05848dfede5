#!/usr/bin/env bash
# Builds the fuzz targets with clang-19 and libFuzzer (in build-fuzz/) and runs
# them: `scripts/fuzz.sh TARGET SECONDS` runs one target, `scripts/fuzz.sh all
# SECONDS` runs every target for SECONDS each, two at a time, at the lowest
# priority. The seed corpus in fuzz/corpus/<target>/ is only read; new inputs
# go to build-fuzz/corpus/<target>/, crashing inputs to
# build-fuzz/findings/<target>/, the fuzzer's output to build-fuzz/logs/. A run
# stops at its first finding.
# A finding is fixed in the code and its input added to fuzz/corpus/<target>/,
# where the replay tests (ctest -R fuzz_replay) run it in every build.
#
# clang is needed only here (the project and its tests build with g++), so it
# is installed by this script rather than by scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="$ROOT/build-fuzz"
TARGETS=(models_codec core_config cli_args plugin_config token_answer i18n_catalog override_values
  jwt_payload search_fields csv_cells trace_sanitize gzip_inflate json_reader)

usage() {
  echo "usage: $0 TARGET|all SECONDS" >&2
  echo "targets: ${TARGETS[*]}" >&2
  exit 2
}
[ $# -eq 2 ] || usage
WHAT=$1
SECONDS_EACH=$2
[[ "$SECONDS_EACH" =~ ^[0-9]+$ ]] || usage
if [ "$WHAT" = all ]; then
  SELECTED=("${TARGETS[@]}")
else
  case " ${TARGETS[*]} " in *" $WHAT "*) SELECTED=("$WHAT") ;; *) usage ;; esac
fi

if ! command -v clang++-19 >/dev/null || [ ! -d /usr/lib/llvm-19/lib/clang/19/lib/linux ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang-19 libclang-rt-19-dev >/dev/null
fi

# FUZZ_SKIP_BUILD=1 runs the targets as they were last built.
if [ -z "${FUZZ_SKIP_BUILD:-}" ]; then
LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-19 \
  -DORBISEL_FUZZ=ON -DORBISEL_TESTS=OFF "${LAUNCHER[@]}" >/dev/null
# One build call (every --target would check the whole dependency tree again).
if [ "$WHAT" = all ]; then BUILD_TARGETS=(--target fuzz_all); else BUILD_TARGETS=(--target "fuzz_$WHAT"); fi
nice -n 19 cmake --build "$BUILD" -j2 "${BUILD_TARGETS[@]}"
fi

# Longest input per target: the readers of small texts get short inputs, the
# record decoders and the inflater room for nested documents.
max_len() {
  case "$1" in
    models_codec | gzip_inflate) echo 65536 ;;
    override_values | core_config | plugin_config | token_answer) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

run_one() {
  local t=$1
  local corpus="$BUILD/corpus/$t" findings="$BUILD/findings/$t" log="$BUILD/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$BUILD/logs" "$BUILD/tmp/$t"
  local dict=()
  case "$t" in
    models_codec | core_config | plugin_config | token_answer | override_values | search_fields | i18n_catalog)
      dict=(-dict="$ROOT/fuzz/dict/json.dict") ;;
  esac
  # The targets write files only into a temporary folder of their own.
  local status=0
  (cd "$BUILD/tmp/$t" && TMPDIR="$BUILD/tmp/$t" nice -n 19 "$BUILD/fuzz_$t" "$corpus" "$ROOT/fuzz/corpus/$t" \
    "${dict[@]}" -max_len="$(max_len "$t")" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1) || status=$?
  local last
  last=$(grep -E '^#[0-9]+' "$log" | tail -n1 || true)
  local found
  # Slow units are only noted; crashes, leaks, time-outs and memory excess count.
  found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-16s status %s  %s  findings: %s\n' "$t" "$status" "${last:-no progress line}" "$found"
}

# Two at a time: one per core.
pids=()
for t in "${SELECTED[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge 2 ]; then
    wait "${pids[0]}" || true
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || true; done
