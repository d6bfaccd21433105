#!/usr/bin/env bash
# Installs, builds and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
bash scripts/build.sh
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
