#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# dpkg-dev and file: cpack -G DEB finds the package's library dependencies with them.
$SUDO apt-get install -y -qq --no-install-recommends \
  g++ cmake make ninja-build pkg-config ca-certificates openssl gzip \
  libcurl4-openssl-dev nlohmann-json3-dev libre2-dev libutf8proc-dev zlib1g-dev libfmt-dev \
  libcpp-httplib-dev libssl-dev libgtest-dev libgmock-dev \
  dpkg-dev file hyperfine jq time >/dev/null
