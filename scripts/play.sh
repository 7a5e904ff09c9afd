#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from its run directory.
# With no display, it runs in a virtual one (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target cellpuzzle
cd build/run
if [ -n "${DISPLAY:-}" ]; then
  exec ./cellpuzzle
else
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./cellpuzzle
fi
