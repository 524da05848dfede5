#!/usr/bin/env bash
# Installs the dependencies, builds (build/) and runs the whole test suite.
# The same suite under AddressSanitizer and UBSan: scripts/test-sanitize.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
cd build
ctest --output-on-failure -j2 --timeout 300
