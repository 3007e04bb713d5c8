#!/usr/bin/env bash
# Runs a scripted session of the demo (start, both pages, every slider by keys, click and drag,
# the close button; tests/DemoSession.cpp) under valgrind's memcheck, headless. Fails on any
# invalid read or write, use of uninitialised memory, or block definitely lost.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v valgrind >/dev/null; then
  echo "valgrind-demo.sh: needs valgrind: apt-get install valgrind" >&2
  exit 1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target varnel-demo-session -j"${JOBS:-$(nproc)}"

export QT_QPA_PLATFORM=offscreen
log=build/valgrind-demo.log
status=0
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --error-exitcode=1 --num-callers=40 --log-file="$log" build/tests/varnel-demo-session || status=$?
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable" "$log" | sed 's/^==[0-9]*== *//'
[ "$status" -eq 0 ] || echo "valgrind-demo: failed (status $status); the full report is in $log" >&2
exit "$status"
