#!/usr/bin/env bash
# The whole test suite on aarch64 Linux: cross-built with g++-aarch64-linux-gnu against the arm64
# libraries (Debian multiarch) in build-aarch64, and run under qemu-user, headless. There the
# extended real is the software type, so the suite checks it gives x86-64's results.
#
# Installing the arm64 libraries may upgrade some amd64 base packages to the archive's current
# point release (the two architectures' versions of a shared package must be equal): that is
# allowed. Nothing is registered with binfmt_misc: every arm64 program runs through the emulator
# (the toolchain file's CMAKE_CROSSCOMPILING_EMULATOR), test discovery too.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=${BUILD_DIR:-build-aarch64}

packages=(
  cmake ninja-build pkg-config
  g++-aarch64-linux-gnu gcc-aarch64-linux-gnu qemu-user-static
  qt6-base-dev qt6-base-dev-tools
  qt6-base-dev:arm64 qt6-svg-dev:arm64 libgl-dev:arm64 zlib1g-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
  fonts-dejavu-core
)
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -o DPkg::Lock::Timeout=600)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  dpkg --print-foreign-architectures | grep -qx arm64 || "${sudo[@]}" dpkg --add-architecture arm64
  "${sudo[@]}" "${apt[@]}" update -qq
  "${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# Qt's process launcher under qemu 7.2 (see the preload's source).
mkdir -p "$build"
aarch64-linux-gnu-gcc -shared -fPIC -O2 -Wall -Wextra -o "$build/libqemu-pidfd-preload.so" \
  scripts/qemu-pidfd-preload.c -ldl
# VARNEL_UNDER_EMULATOR tells the tests that need the real machine's memory limits to stand aside.
export QEMU_SET_ENV="LD_PRELOAD=$PWD/$build/libqemu-pidfd-preload.so,VARNEL_UNDER_EMULATOR=1"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" -DVARNEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"

export QT_QPA_PLATFORM=offscreen
export DBUS_SESSION_BUS_ADDRESS=disabled:
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600
