#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the programs need.
# Idempotent: when everything is present it prints nothing and exits at once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3 unzip
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libtinyxml2-dev libjsoncpp-dev libspdlog-dev libfmt-dev
  zlib1g-dev libminizip-dev libssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-liberation fonts-wqy-microhei fontconfig
  xvfb xauth libxkbcommon-dev
  xdotool poppler-utils desktop-file-utils xdg-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
