#!/usr/bin/env bash
# Installs the dependencies, builds, and shows the plug-in's main job: a short
# tour of the catalog commands through the development host against the local
# emulator (scripts/tour.sh), which stays running afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
echo "== plug-in metadata: $(./build/orbisel SendMetadata | jq -r '"\(.Name) \(.Version.Major).\(.Version.Minor).\(.Version.Build), \(.Commands | length) commands"')"
bash scripts/tour.sh
