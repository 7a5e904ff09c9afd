#!/usr/bin/env bash
# Benchmarks, each against a baseline run side by side under the same X server:
#   start-up to the first frame: the game against a bare window and context;
#   frame time on level 1, in the overview and facing the sun: the real
#   renderer against a loop that only clears the shadow map and the window and
#   swaps, and a level at the import's caps against level 1 in both poses
#   (frame_bench interleaves all five). FRAME_BENCH_MESH_NODES=<n> builds
#   the caps level with n mesh nodes, to try a lower cap;
#   a texture object of each shape: the resident memory the driver holds
#   for it against what the levels' texture budget counts (fails when the
#   count is below it).
# Usage: bash scripts/bench.sh [start-up runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target startup_bench frame_bench texture_object_bench cellpuzzle >/dev/null
cd build/run
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
  runs=$1
  for i in $(seq "$runs"); do ../bench/startup_bench; ../bench/startup_bench bare; done > /tmp/startup.$$
  awk '\''
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    $1 == "game" { g[++ng] = $2; if ($3 > rss) rss = $3 }
    $1 == "bare" { b[++nb] = $2 }
    END {
      mg = median(g, ng); mb = median(b, nb)
      printf "start-up to first frame: game %.0f ms, bare window %.0f ms (median of %d), ratio %.2f\n", mg, mb, ng, mg / mb
      printf "peak resident memory at the first frame: %.0f MB\n", rss / 1024
    }'\'' /tmp/startup.$$
  rm -f /tmp/startup.$$
  ../bench/frame_bench 100 > /tmp/frame.$$ 2>&1 || { cat /tmp/frame.$$; exit 1; }
  grep -E "^(window|overview|facing|bare loop|ratio|level at|frame rate)" /tmp/frame.$$
  rm -f /tmp/frame.$$
  ../bench/texture_object_bench
' _ "$runs"
