#!/usr/bin/env bash
# Installs, builds and runs every test suite. The benchmarks are built too (not run), so that a
# change that breaks one is seen here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
bash scripts/build.sh
bash scripts/build.sh --target bench
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
