#!/usr/bin/env bash
# Installs the dependencies and runs the whole test suite twice: the release
# build (build/), then the Debug build with AddressSanitizer and UBSan
# (build-asan/, scripts/test-sanitize.sh). Fails when either run fails or any
# sanitizer reports anything.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j2 --timeout 300)
ORBISEL_DEPS_INSTALLED=1 bash scripts/test-sanitize.sh
