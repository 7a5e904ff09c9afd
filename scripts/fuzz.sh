#!/usr/bin/env bash
# Fuzzes the scene import and the image loading for a bounded time:
#   scripts/fuzz.sh <seconds> [extra libFuzzer flags]
# The time is shared: the first half for the scene import, the rest for the
# image loading. Configures build-fuzz with clang, builds both targets and their
# seed corpora, and runs them under a virtual display (both upload to GL).
# Installs nothing. Exits non-zero when a run finds a crash; the crashing
# input is left in build-fuzz/fuzz/artifacts/ (scene) or
# build-fuzz/fuzz/image-artifacts/ (images).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh <seconds> [libFuzzer flags]}
shift
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B "$build" -DGAME_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target scene_import_fuzzer fuzz_seeds image_load_fuzzer image_seeds

out=$build/fuzz
# The game keeps every scene until exit, and Mesa keeps allocations of its
# own; neither is a fault of one input, so leak checking is off.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Peak memory an input may take, in MB. An image file of the largest valid
# kind (a 4096 x 4096 16-bit RGBA PNG, or the largest DDS of floats the header
# check lets through) takes 810 to 885 MB in the image target, texture upload
# with its mipmaps included; anything over this limit is an input that decodes
# to more than its header check counted, and a single allocation past it is
# one too. The scene import keeps its own, larger limit.
image_rss_mb=1000
scene_rss_mb=4096

# run <target> <corpus> <seeds> <artifacts> <seconds> <max input length> <rss limit> [flags]
run() {
    local target=$1 corpus=$2 seeds=$3 artifacts=$4 time=$5 maxlen=$6 rss=$7
    shift 7
    mkdir -p "$corpus" "$artifacts"
    local log=$out/$target.log status=0
    xvfb-run -a -s "-screen 0 640x480x24 -noreset" \
      "$out/$target" "$corpus" "$seeds" \
        -max_total_time="$time" -timeout=20 -rss_limit_mb="$rss" -max_len="$maxlen" \
        -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" 2>&1 | tee "$log" || status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ]; then
      echo "fuzz: $target ended with status $status; inputs are in $artifacts"
      ls -l "$artifacts"
    fi
    return "$status"
}

scene_time=$(( (seconds + 1) / 2 ))
image_time=$(( seconds - scene_time ))
[ "$image_time" -ge 1 ] || image_time=1
status=0
run scene_import_fuzzer "$out/corpus" "$out/seeds" "$out/artifacts" "$scene_time" 262144 "$scene_rss_mb" "$@" || status=1
run image_load_fuzzer "$out/image-corpus" "$out/image-seeds" "$out/image-artifacts" "$image_time" 262144 "$image_rss_mb" "$@" || status=1
exit "$status"
