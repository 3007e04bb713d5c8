#!/usr/bin/env bash
# Builds the libFuzzer target with clang in build-fuzz (everything instrumented with ASan and
# UBSan) and fuzzes the drawing session of fuzz/PrimitiveFuzz.h.
#   scripts/fuzz.sh [SECONDS]   fuzz for SECONDS (default 600); new inputs go to build-fuzz/corpus,
#                               faults to build-fuzz/artifacts
#   scripts/fuzz.sh --merge     fold build-fuzz/corpus into fuzz/corpus, keeping only the inputs
#                               that add coverage
#   scripts/fuzz.sh FILE...     run the given inputs once (a crash file, to see its report)
# FUZZ_TARGET=viewstate picks the view state parser's target instead (corpus fuzz/corpus-viewstate),
# FUZZ_TARGET=widget the widget under hostile program code (corpus fuzz/corpus-widget),
# FUZZ_TARGET=links the linked views' (corpus fuzz/corpus-links),
# FUZZ_TARGET=readers-matrix (-xyz, -npy, -png) a data reader's (corpus fuzz/corpus-readers-*).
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
target=${FUZZ_TARGET:-primitives}
fuzzer=build-fuzz/fuzz/varnel-fuzz-$target
stored=fuzz/corpus
found=build-fuzz/corpus
if [ "$target" != primitives ]; then
  stored=fuzz/corpus-$target
  found=build-fuzz/corpus-$target
fi
mkdir -p "$found" build-fuzz/artifacts

if [ "${1:-}" = --merge ]; then
  # The inputs that reach new edges, then of those the 40 that cover the most edges (greedily),
  # and the inputs that once found a fault (regression-*), which stay whatever they cover.
  rm -rf build-fuzz/merged && mkdir build-fuzz/merged
  "$fuzzer" -merge=1 -use_counters=0 -timeout=10 -max_len=512 -merge_control_file=build-fuzz/merge.txt \
    build-fuzz/merged "$stored" "$found"
  keep=$(python3 - build-fuzz/merge.txt 40 <<'PY'
import sys
lines = open(sys.argv[1]).read().split("\n")
count = int(lines[0])
files = lines[2:2 + count]
edges = {}
for line in lines[2 + count:]:
    fields = line.split()
    if fields and fields[0] == "COV":
        edges[int(fields[1])] = set(fields[2:])
covered, chosen = set(), []
while edges and len(chosen) < int(sys.argv[2]):
    best = max(edges, key=lambda i: len(edges[i] - covered))
    if not edges[best] - covered:
        break
    covered |= edges.pop(best)
    chosen.append(files[best])
print("\n".join(chosen))
PY
)
  rm -rf build-fuzz/chosen && mkdir build-fuzz/chosen
  for f in $keep; do cp "$f" build-fuzz/chosen/; done
  find "$stored" -type f ! -name 'regression-*' -delete
  cp -n build-fuzz/chosen/* "$stored"/
  echo "$stored: $(ls "$stored" | wc -l) inputs"
elif [ $# -gt 0 ] && [ -f "$1" ]; then
  "$fuzzer" "$@"
else
  "$fuzzer" "$found" "$stored" -max_total_time="${1:-600}" -timeout=10 -rss_limit_mb=4096 \
    -max_len=512 -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/
fi
