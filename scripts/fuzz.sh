#!/usr/bin/env bash
# Fuzzes the scene import for a bounded time: scripts/fuzz.sh <seconds> [extra libFuzzer flags]
# Configures build-fuzz with clang, builds the target and its seed corpus, and
# runs it under a virtual display (the conversion needs a GL context). Installs
# nothing. Exits non-zero when the run finds a crash; the crashing input is left
# in build-fuzz/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh <seconds> [libFuzzer flags]}
shift
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B "$build" -DGAME_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target scene_import_fuzzer fuzz_seeds

out=$build/fuzz
corpus=$out/corpus
artifacts=$out/artifacts
mkdir -p "$corpus" "$artifacts"

# The game keeps every scene until exit, and Mesa keeps allocations of its
# own; neither is a fault of one input, so leak checking is off.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log=$out/fuzz.log
status=0
xvfb-run -a -s "-screen 0 640x480x24 -noreset" \
  "$out/scene_import_fuzzer" "$corpus" "$out/seeds" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=262144 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" 2>&1 | tee "$log" || status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  # Assimp sometimes asks for an impossible amount of memory on a damaged
  # file. A normal build gets std::bad_alloc, which Assimp handles; under ASan
  # operator new cannot throw and reports out-of-memory instead. Such a report,
  # and nothing else, is not a crash of the import.
  reports=$(grep -c '^==[0-9]*==ERROR: ' "$log" || true)
  assimp_oom=$(grep -A3 'allocator is out of memory' "$log" | grep -c '#1 .*libassimp\.so' || true)
  if [ "$reports" -gt 0 ] && [ "$reports" -eq "$assimp_oom" ] && ! grep -q 'deadly signal\|SUMMARY: UndefinedBehavior' "$log"; then
    echo "fuzz: only out-of-memory reports from an allocation inside Assimp (std::bad_alloc in a normal build); not a crash"
    ls -l "$artifacts"
    exit 0
  fi
  echo "fuzz: the run ended with status $status; inputs are in $artifacts"
  ls -l "$artifacts"
fi
exit "$status"
