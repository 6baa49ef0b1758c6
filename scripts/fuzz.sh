#!/usr/bin/env bash
# Fuzzes the EXIF reader with libFuzzer under the address and undefined-behaviour sanitizers.
#
#   scripts/fuzz.sh --runs N        N inputs (the test command uses 20000)
#   scripts/fuzz.sh --time SECONDS  for a while; new inputs are kept in build-fuzz/exif-corpus
#   scripts/fuzz.sh ... -- FLAGS    extra libFuzzer flags, e.g. -- -jobs=8 -workers=8
#
# Configures build-fuzz with clang, builds only the fuzz target and its seed maker, writes the
# seeds, and runs. Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour, a
# timeout or an allocation over 1 MB; the input that caused it is saved in build-fuzz/ as
# crash-*, leak-*, timeout-* or oom-*, and replays with: build-fuzz/tests/fuzz/exif_fuzz FILE
set -euo pipefail
cd "$(dirname "$0")/.."

runs=20000
seconds=""
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --time) seconds=$2; runs=-1; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    *) echo "usage: $0 [--runs N | --time SECONDS] [-- libFuzzer flags]" >&2; exit 2 ;;
  esac
done

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DORVELO_WERROR=ON -DORVELO_FUZZ=ON \
  -DORVELO_SANITIZE=address >/dev/null
cmake --build "$build" --target exif_fuzz exif_fuzz_seeds

seeds="$build/exif-seeds"
corpus="$build/exif-corpus"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
ASAN_OPTIONS=detect_leaks=0 "$build/tests/fuzz/exif_fuzz_seeds" "$seeds"

flags=(-runs="$runs" -dict=tests/fuzz/exif.dict -max_len=70000 -malloc_limit_mb=1 -timeout=10
       -artifact_prefix="$build/" -print_final_stats=1)
[ -n "$seconds" ] && flags+=(-max_total_time="$seconds")
"$build/tests/fuzz/exif_fuzz" "${flags[@]}" "${extra[@]}" "$corpus" "$seeds"
