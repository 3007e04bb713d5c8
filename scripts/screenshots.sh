#!/usr/bin/env bash
# Takes docs/projection.png and docs/graph.png from the real demo window, and docs/explorer.png,
# explorer-filled.png, explorer-hidden.png and explorer-data.png from the explorer's, on a virtual X
# screen, so that the README's pictures show what the programs draw today. explorer-data.png shows
# a terrain this script writes (build/screenshots/terrain.xyz) as the explorer opens any data file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target varnel-screenshots varnel-explorer-screenshots
mkdir -p docs build/screenshots
awk -f - > build/screenshots/terrain.xyz <<'EOF'
# A terrain of 121 x 161 points as x y z blocks, one block per y from -60 to 60, x from -80 to 80
# in each; a lake in a basin left as holes (nan).
BEGIN {
    print "# x y z; nan is the lake"
    for (r = 0; r <= 120; ++r) {
        y = r - 60
        for (c = 0; c <= 160; ++c) {
            x = c - 80
            basin = (x - 38) ^ 2 / 240 + (y + 26) ^ 2 / 200
            z = 30 * exp(-((x + 38) ^ 2 + (y - 20) ^ 2) / 600) \
              + 24 * exp(-((x - 42) ^ 2 + (y - 24) ^ 2) / 350) \
              + 9 * exp(-((x - 8 - 0.5 * y) ^ 2) / 120) * (y + 60) / 120 \
              + 1.8 * sin(x / 6.3 + 0.8 * sin(y / 11)) * cos(y / 8.1) \
              + 1.1 * sin((x + 2 * y) / 3.7) * sin((2 * x - y) / 5.3) \
              - 16 * exp(-basin) - 4
            if (z < -12 && basin < 2)
                printf "%d %d nan\n", x, y
            else
                printf "%d %d %.2f\n", x, y, z
        }
        printf "\n"
    }
}
EOF
# No session bus under Xvfb; without this libdbus complains and leaks.
export DBUS_SESSION_BUS_ADDRESS=disabled:
QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
  build/demo/varnel-screenshots docs
QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
  build/examples/explorer/varnel-explorer-screenshots docs build/screenshots/terrain.xyz
