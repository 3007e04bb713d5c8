#!/usr/bin/env bash
# Installs the packages, builds the benchmark program and runs every benchmark headless, five
# times each, printing the mean, median, spread and coefficient of variation of each figure.
# Extra arguments go to the program, e.g. --benchmark_filter=BM_Mesh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target varnel-bench
export QT_QPA_PLATFORM=offscreen
exec build/bench/varnel-bench --benchmark_min_time=0.1 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "$@"
