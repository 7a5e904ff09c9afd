#!/usr/bin/env bash
# Soaks the real game with seeded random input: scripts/soak.sh <minutes> [seed]
# Builds the game (installs nothing), then runs tests/soak_test.sh in its own
# X server. The RSS reference is taken after the first minute (after 20 s for
# runs of up to two minutes); samples every 10 s go to <build>/soak.log.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: scripts/soak.sh <minutes> [seed]}
build=${SOAK_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target cellpuzzle
export SOAK_SECONDS=$((minutes * 60))
export SOAK_SEED=${2:-${SOAK_SEED:-20261212}}
export SOAK_LOG=$PWD/$build/soak.log
: >"$SOAK_LOG"
exec bash tests/soak_test.sh "$PWD/$build/run/cellpuzzle" "$PWD/$build/run"
