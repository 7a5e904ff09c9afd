#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build under a
# virtual display after a minute of fuzzing of the scene import and the image
# loading, then the unit tests again in an ASan+UBSan build, with the rows of
# damaged images and scene content of the table of damaged files (label
# sanitized-rows; the other script tests stay out).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGAME_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"

# LeakSanitizer keeps a record of each thread's dynamic TLS blocks by
# intercepting __tls_get_addr. GCC 12's runtime (libasan8) takes the extent of
# a block whose address lies 16 bytes past a page boundary from a header that
# glibc 2.19 to 2.24 put before it ("glibc >=2.19 suspected" at verbosity=2);
# later glibc allocates the blocks with malloc and no such header, so now and
# then a block of the GL driver gets a bogus start and size, and the tracer
# crashes scanning it at exit ("Tracer caught signal 11") after a passing
# test. Without the interception no record is kept, so memory held only from
# a thread's dynamic TLS would count as leaked; the tests show no leak at all,
# with no suppressions. This can go once the sanitizer build's runtime asks
# its allocator where the block lies instead of guessing from that header
# (check with verbosity=2 that the "suspected" line is gone).
export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== Fuzzing the scene import and the image loading for a minute =="
bash scripts/fuzz.sh 60 || status=1
echo "== Every test, under a virtual display =="
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir build --output-on-failure -j"$jobs" || status=1
echo "== Sanitizer build (ASan+UBSan): unit tests and the rows of damaged images =="
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE "^script$" || status=1
exit $status
