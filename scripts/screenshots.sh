#!/usr/bin/env bash
# Makes the README's screenshots of both levels and the end scene: the replay
# test plays the game under Xvfb and saves a picture of each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target replay_test cellpuzzle
shots=$(mktemp -d)
(cd build/run && GAME_SCREENSHOT_DIR=$shots xvfb-run -a -s "-screen 0 1280x1024x24" \
  ../tests/replay_test --gtest_brief=1)
mkdir -p docs
for name in level1 level2 endscene; do
  /usr/bin/convert "$shots/$name.ppm" -resize 50% "docs/$name.png"
done
rm -rf "$shots"
echo "screenshots written to docs/"
