#!/usr/bin/env bash
# Installs the packages, builds the demo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target varnel-demo
exec build/demo/varnel-demo
