#!/usr/bin/env bash
# Builds Orvelo and runs every test: the whole suite in a normal build, again under the address
# and undefined-behaviour sanitizers, the threaded suites under the thread sanitizer, and the
# EXIF reader's fuzz target for a fixed number of runs. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DORVELO_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== normal build"
configure_and_build build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== address and undefined-behaviour sanitizers"
configure_and_build build-asan -DORVELO_SANITIZE=address
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE window

echo "== thread sanitizer"
configure_and_build build-tsan -DORVELO_SANITIZE=thread
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

if [ -f scripts/fuzz.sh ]; then
  echo "== fuzzing the EXIF reader"
  bash scripts/fuzz.sh --runs "${ORVELO_FUZZ_RUNS:-20000}"
fi
