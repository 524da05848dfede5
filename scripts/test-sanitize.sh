#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/,
# Debug) and runs the whole test suite there, including the replays of the fuzz
# corpora. Every sanitizer report is fatal: UBSan does not recover (the build
# uses -fno-sanitize-recover), ASan stops at the first error and checks for
# leaks at exit. The reports also go to files, so that one from a process a
# test starts (the plug-in, the host, the emulator) fails the run even when
# the test itself passes.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ORBISEL_DEPS_INSTALLED:-}" ]; then bash scripts/install-deps.sh; fi
BUILD_DIR=build-asan BUILD_TYPE=Debug bash scripts/build.sh -DORBISEL_SANITIZE=ON
LOGS="$(pwd)/build-asan/sanitizer-reports"
rm -rf "$LOGS"
mkdir -p "$LOGS"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:log_path=$LOGS/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$LOGS/ubsan"
export LSAN_OPTIONS="log_path=$LOGS/lsan"
status=0
(cd build-asan && ctest --output-on-failure -j2 --timeout 600) || status=$?
if [ -n "$(ls -A "$LOGS")" ]; then
  echo "test-sanitize: sanitizer reports:" >&2
  for f in "$LOGS"/*; do
    echo "== $f" >&2
    cat "$f" >&2
  done
  status=1
fi
exit "$status"
