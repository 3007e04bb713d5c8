#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test; then, in build-portable, the
# hardware type with VARNEL_PORTABLE_MATH: the extended real's tests, the viewer's and the
# reference pictures' (the same bits as the software type).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$jobs"
cmake -S . -B build-portable -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNEL_PORTABLE_MATH=ON \
  -DVARNEL_BUILD_BENCH=OFF -DVARNEL_BUILD_DEMO=OFF -DVARNEL_BUILD_EXAMPLES=OFF
cmake --build build-portable -j"$jobs" --target varnel-tests
QT_QPA_PLATFORM=offscreen ctest --test-dir build-portable --output-on-failure -j"$jobs" \
  -R '^(Extended|SoftExtended|ExtendedPortableMath|Viewer|SamePictures)Test\.'
