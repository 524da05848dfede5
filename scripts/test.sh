#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the whole test suite twice: in the
# normal build (build/) and with AddressSanitizer and UBSan (build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j2)
BUILD_DIR=build-asan BUILD_TYPE=Debug bash scripts/build.sh -DORBISEL_SANITIZE=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2)
