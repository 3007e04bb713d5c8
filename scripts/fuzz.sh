#!/usr/bin/env bash
# Builds the libFuzzer target with clang in build-fuzz (everything instrumented with ASan and
# UBSan) and fuzzes the drawing session of fuzz/PrimitiveFuzz.h.
#   scripts/fuzz.sh [SECONDS]   fuzz for SECONDS (default 600); new inputs go to build-fuzz/corpus,
#                               faults to build-fuzz/artifacts
#   scripts/fuzz.sh --merge     fold build-fuzz/corpus into fuzz/corpus, keeping only the inputs
#                               that add coverage
#   scripts/fuzz.sh FILE...     run the given inputs once (a crash file, to see its report)
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: needs clang++ with libFuzzer: apt-get install clang libclang-rt-14-dev" >&2
  exit 1
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVARNEL_BUILD_FUZZ=ON -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_DEMO=OFF -DVARNEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"${JOBS:-$(nproc)}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp
fuzzer=build-fuzz/fuzz/varnel-fuzz-primitives
mkdir -p build-fuzz/corpus build-fuzz/artifacts

if [ "${1:-}" = --merge ]; then
  rm -rf build-fuzz/merged && mkdir build-fuzz/merged
  "$fuzzer" -merge=1 -timeout=10 -max_len=512 build-fuzz/merged fuzz/corpus build-fuzz/corpus
  rm -f fuzz/corpus/* && cp build-fuzz/merged/* fuzz/corpus/
  echo "fuzz/corpus: $(ls fuzz/corpus | wc -l) inputs"
elif [ $# -gt 0 ] && [ -f "$1" ]; then
  "$fuzzer" "$@"
else
  "$fuzzer" build-fuzz/corpus fuzz/corpus -max_total_time="${1:-600}" -timeout=10 -rss_limit_mb=4096 \
    -max_len=512 -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/
fi
