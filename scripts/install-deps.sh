#!/usr/bin/env bash
# Installs every system package the build, the tests, the demo and the screenshots need.
# Idempotent; works as root or through sudo on Debian 12 or a recent Ubuntu, even a minimal one.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev libx11-dev zlib1g-dev
  poppler-utils qpdf doxygen
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-apps imagemagick xauth
  fonts-dejavu-core libfontconfig-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# Wait for another apt run (an unattended upgrade, a parallel build) instead of failing at once.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${sudo[@]}" "${apt[@]}" update -qq
"${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
