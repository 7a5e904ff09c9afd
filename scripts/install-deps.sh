#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need; quick when all are present.
set -euo pipefail
# libclang-rt-dev comes with clang from the release's llvm-defaults and pulls
# in the libFuzzer and sanitizer runtimes of that clang, whatever its version.
pkgs=(cmake g++ make pkg-config
      libglfw3-dev libx11-dev libglew-dev libglu1-mesa-dev libgl-dev libglm-dev
      libdevil-dev zlib1g-dev libgtest-dev googletest libbenchmark-dev
      xvfb xauth xdotool x11-utils imagemagick
      clang libclang-rt-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run this script as root to install them)" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
