#!/usr/bin/env bash
# Installs the dependencies, builds, and shows the plug-in's main job: the
# metadata hand-shake the host CLI performs with it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
echo "== build/orbisel SendMetadata"
./build/orbisel SendMetadata | jq .
