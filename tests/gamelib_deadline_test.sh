#!/usr/bin/env bash
# The waits of the game tests end at deadline()/before(): checked here against
# date's clock, since a deadline in the wrong unit still lets every wait pass
# that does not run long. No game and no display are needed; about 2 s.
# Usage: gamelib_deadline_test.sh <game binary> <run dir>
set -uo pipefail
source "$(dirname "$0")/gamelib.sh" "$@"

failures=0
check() { # <what> <condition...>
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
date_us() { date +%s%6N; }
within() { (( $1 <= $2 && $2 <= $3 )); } # low value high
not() { ! "$@"; }

# The clock itself: microseconds since the epoch, as date reads them.
t0=$(date_us); c=$(clock_us); t1=$(date_us)
check "clock_us $c lies between date's $t0 and $t1" within "$t0" "$c" "$t1"

# From a given start the deadline is that many whole seconds later, exactly;
# from now, that many seconds after the clock read around the call.
start=1700000000123456
for s in 0 1 2 30 90; do
    check "deadline $s from $start" test "$(deadline "$s" "$start")" -eq $((start + s * 1000000))
done
t0=$(date_us); d=$(deadline 2); t1=$(date_us)
check "deadline 2 from now ($d) is 2 s after $t0..$t1" within $((t0 + 2000000)) "$d" $((t1 + 2000000))

# before() on either side of now.
now=$(clock_us)
check "before a minute ahead" before $((now + 60000000))
check "not before a microsecond ago" not before $((now - 1))

# A wait as the tests poll it ends once the deadline has passed on date's
# clock, not before; a wait that does not end within 3 s is cut short.
t0=$(date_us); d=$(deadline 1)
check "before a deadline of 1 s just set" before "$d"
while before "$d" && (( $(date_us) < t0 + 3000000 )); do sleep 0.05; done
t1=$(date_us)
check "a wait for 1 s ended after $(( (t1 - t0) / 1000 )) ms, at least 1000" within $((t0 + 1000000)) "$t1" $((t0 + 3000000))
check "not before the deadline once the wait ended" not before "$d"

(( failures == 0 )) || { echo "$failures check(s) failed"; exit 1; }
echo "all deadline checks passed"
