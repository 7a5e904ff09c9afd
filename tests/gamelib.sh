# Helpers for tests that drive the real game binary in its own Xvfb server.
# Source it; then: start_display; start_game; ...; stop_game; the EXIT trap cleans up.

GAME_BIN=${1:?path to the game binary}
RUN_DIR=${2:?run directory}
GAME_OUT=$(mktemp /tmp/game-out.XXXXXX)
ARTIFACTS=${GAME_ARTIFACTS:-$(dirname "$GAME_BIN")/artifacts}
mkdir -p "$ARTIFACTS"
XVFB_PID=
GAME_PID=
GAME_EXIT=
GAME_WINDOW=

fail() { echo "FAIL: $*"; echo "--- game output ---"; cat "$GAME_OUT"; exit 1; }

# Time limits are deadlines on the clock, not counts of polls: on a loaded
# machine each poll (sleep, xdotool, awk) takes longer, and 200 polls for a
# 20 s wait took 279 s. The clock is bash's EPOCHREALTIME in microseconds,
# read without starting a process.
[ -n "${EPOCHREALTIME:-}" ] || { echo "these tests need bash 5 (EPOCHREALTIME)"; exit 1; }
clock_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }
# The clock $1 whole seconds after $2 (a clock_us reading; now when not given).
deadline() { echo $(( ${2:-${EPOCHREALTIME//[!0-9]/}} + $1 * 1000000 )); }
# True while the clock is before the deadline $1. A wait polls, then asks:
# its last poll comes at the deadline, and the wait ends one poll after it.
before() { (( ${EPOCHREALTIME//[!0-9]/} < $1 )); }

cleanup() {
    [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    rm -f "$GAME_OUT"
}
trap cleanup EXIT

# A private X server, so tests may run side by side without stealing focus.
# -noreset: by default the server resets whenever its last client leaves and
# drops a connection that arrives meanwhile, which can fail a game start.
# A server that ends at once lost a race for its display number; the next
# one is tried. One that is still starting after 30 s fails the test.
start_display() {
    local n end_us
    for n in $(seq $((100 + RANDOM % 300)) 500); do
        [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
        Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        XVFB_PID=$!
        end_us=$(deadline 30)
        while :; do
            [ -e /tmp/.X11-unix/X$n ] && { export DISPLAY=:$n; return 0; }
            kill -0 $XVFB_PID 2>/dev/null || break
            before "$end_us" || { echo "Xvfb :$n did not start within 30 s"; exit 1; }
            sleep 0.1
        done
    done
    echo "cannot start Xvfb"; exit 1
}

start_game() {
    (cd "$RUN_DIR" && exec "$GAME_BIN") >"$GAME_OUT" 2>&1 &
    GAME_PID=$!
}

# Waits until the game window's title starts with $1; sets GAME_WINDOW to its
# id. Call it in the test's own shell, not inside $( ): there its fail would
# end only the subshell, and the test would go on without a window.
wait_for_title() {
    local prefix=$1 timeout=${2:-60} id name end_us
    end_us=$(deadline "$timeout")
    GAME_WINDOW=
    while :; do
        kill -0 "$GAME_PID" 2>/dev/null || fail "game ended while waiting for title '$prefix'"
        for id in $(xdotool search --name "" 2>/dev/null); do
            name=$(xdotool getwindowname "$id" 2>/dev/null)
            case "$name" in "$prefix"*) GAME_WINDOW=$id; return 0;; esac
        done
        before "$end_us" || break
        sleep 0.1
    done
    fail "no window titled '$prefix...' within ${timeout}s"
}

# Waits for a console line matching the extended regex $1.
wait_for_line() {
    local re=$1 timeout=${2:-30} end_us
    end_us=$(deadline "$timeout")
    while :; do
        grep -qE "$re" "$GAME_OUT" && return 0
        kill -0 "$GAME_PID" 2>/dev/null || break
        before "$end_us" || break
        sleep 0.1
    done
    fail "no console line matching '$re' within ${timeout}s"
}

# Waits for the game to end; sets GAME_EXIT.
wait_game_exit() {
    local timeout=${1:-30} end_us
    end_us=$(deadline "$timeout")
    while :; do
        if ! kill -0 "$GAME_PID" 2>/dev/null; then
            wait "$GAME_PID"; GAME_EXIT=$?; GAME_PID=; return 0
        fi
        before "$end_us" || break
        sleep 0.1
    done
    fail "game still running after ${timeout}s"
}

# How long to hold a key or a button so that the game's per-frame polling
# sees it: three frames at the rate the window's title last gave, at least
# 0.3 s and at most 5 s (2 s before the title gives a rate). The game reads an
# input's state once a frame, and a loaded machine's frame can outlast a
# short press.
frame_hold() {
    local fps
    fps=$(xdotool getwindowname "$1" 2>/dev/null | sed -n 's/^fps: \([0-9.e+-]*\).*/\1/p')
    awk -v f="${fps:-0}" 'BEGIN { h = f > 0 ? 3 / f : 2; if (h < 0.3) h = 0.3; if (h > 5) h = 5; printf "%.2f\n", h }'
}

# Holds a key down for a few frames (or $3 seconds), so the game's per-frame
# polling sees it.
press() {
    local win=$1 key=$2 hold=${3:-$(frame_hold "$1")}
    xdotool keydown --window "$win" "$key"; sleep "$hold"
    # A key that ends the game (Escape) leaves no window to release it in;
    # xdotool may have pressed it for the whole display, where it would stay
    # down, repeating into the next game the test starts, so it is released
    # there instead.
    xdotool keyup --window "$win" "$key" 2>/dev/null || xdotool keyup "$key"
    sleep 0.2
}

# Clicks at a window position, holding the button long enough for a frame to see it.
click_at() {
    local win=$1 x=$2 y=$3 button=${4:-1}
    xdotool mousemove --window "$win" "$x" "$y"; sleep 0.1
    xdotool mousedown "$button"; sleep "$(frame_hold "$win")"; xdotool mouseup "$button"; sleep 0.2
}

screenshot() {
    local win=$1 file=$2
    /usr/bin/import -window "$win" "$file" 2>/dev/null || xwd -id "$win" | /usr/bin/convert xwd:- "$file"
}

# Pixels that differ between two pictures, as a whole number (ImageMagick may
# print a large count as "1.2e+06"); options of compare may follow the two. An
# error message comes through as it is, so a numeric test of it fails rather
# than reading it as 0.
differs() {
    /usr/bin/compare -metric AE "${@:3}" "$1" "$2" null: 2>&1 |
        awk '$1 ~ /^[0-9.]+(e[+-]?[0-9]+)?$/ { printf "%d\n", $1; next } { print }'
}

game_output() { cat "$GAME_OUT"; }
