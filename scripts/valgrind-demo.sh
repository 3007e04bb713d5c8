#!/usr/bin/env bash
# Runs a scripted session of the demo (start, both pages, every slider by keys, click and drag,
# the close button; tests/DemoSession.cpp) under valgrind's memcheck. Fails on any invalid read or
# write, use of uninitialised memory, or block definitely lost.
#   scripts/valgrind-demo.sh          headless (Qt's offscreen platform)
#   scripts/valgrind-demo.sh --xvfb   on a virtual X screen (Xvfb) through Qt's xcb platform
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v valgrind >/dev/null; then
  echo "valgrind-demo.sh: needs valgrind: apt-get install valgrind" >&2
  exit 1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target varnel-demo-session -j"${JOBS:-$(nproc)}"

log=build/valgrind-demo.log
if [ "${1:-}" = --xvfb ]; then
  display=:$((90 + RANDOM % 9))
  Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true' EXIT
  sleep 1
  export DISPLAY=$display QT_QPA_PLATFORM=xcb
  # No session bus here; libdbus would otherwise keep a connection it never frees.
  export DBUS_SESSION_BUS_ADDRESS=disabled:
else
  export QT_QPA_PLATFORM=offscreen
fi
status=0
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --error-exitcode=1 --num-callers=40 --suppressions=scripts/valgrind-qt.supp --log-file="$log" \
  build/tests/varnel-demo-session || status=$?
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable" "$log" | sed 's/^==[0-9]*== *//'
[ "$status" -eq 0 ] || echo "valgrind-demo: failed (status $status); the full report is in $log" >&2
exit "$status"
