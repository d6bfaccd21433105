#!/usr/bin/env bash
# Installs, builds and runs every test suite. The benchmarks are built too (not run), so that a
# change that breaks one is seen here.
#
#   scripts/test.sh [CTEST ARGS]              the suite in build/
#   scripts/test.sh --sanitize [CTEST ARGS]   the suite built with -fsanitize=address,undefined in
#                                             build-sanitize/: any report fails its test; leaks
#                                             are reported but for the third-party libraries
#                                             named in scripts/lsan.supp
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi
bash scripts/install.sh
if [ "$sanitize" = 1 ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREESTR_SANITIZE=ON >/dev/null
  cmake --build build-sanitize
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  # The end-to-end tests preload a small library of their own before the sanitizer runtime.
  export ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
  cd build-sanitize
  ctest --output-on-failure -j "$(nproc)" "$@"
  exit
fi
bash scripts/build.sh
bash scripts/build.sh --target bench
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
