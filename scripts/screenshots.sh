#!/usr/bin/env bash
# Takes docs/projection.png and docs/graph.png from the real demo window, and docs/explorer.png,
# explorer-filled.png and explorer-hidden.png from the explorer's, on a virtual X screen, so that the README's
# pictures show what the programs draw today.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target varnel-screenshots varnel-explorer-screenshots
mkdir -p docs
# No session bus under Xvfb; without this libdbus complains and leaks.
export DBUS_SESSION_BUS_ADDRESS=disabled:
QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
  build/demo/varnel-screenshots docs
QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
  build/examples/explorer/varnel-explorer-screenshots docs
