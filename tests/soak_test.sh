# Soak: the real game under its own X server, fed seeded random keys and mouse
# input for a while; it must not crash or hang, and its resident memory must not
# keep growing. Escape is never sent, so the game only ends on its own when the
# end cube is clicked in the end scene.
#   bash soak_test.sh <cellpuzzle> <run-dir>
# Environment: SOAK_SECONDS (60), SOAK_SEED (20261212), SOAK_BASE_SECONDS (the
# RSS reference point: 20 s for runs of up to two minutes, else 60 s),
# SOAK_MAX_GROWTH_PERCENT (5), SOAK_LOG (a file for the RSS samples).
set -u
source "$(dirname "$0")/gamelib.sh"


duration=${SOAK_SECONDS:-60}
seed=${SOAK_SEED:-20261212}
if [ "$duration" -le 120 ]; then base_at=${SOAK_BASE_SECONDS:-20}; else base_at=${SOAK_BASE_SECONDS:-60}; fi
max_growth=${SOAK_MAX_GROWTH_PERCENT:-5}
log=${SOAK_LOG:-/dev/null}
RANDOM=$seed

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$GAME_PID/status" 2>/dev/null; }

# The game has ended by itself: only a win of both levels may end it.
ended() {
    wait "$GAME_PID"; GAME_EXIT=$?; GAME_PID=
    if [ "$GAME_EXIT" -ne 0 ]; then
        [ "$GAME_EXIT" -gt 128 ] && fail "game killed by signal $((GAME_EXIT - 128)) after ${1}s (seed $seed)"
        fail "game ended with exit code $GAME_EXIT after ${1}s (seed $seed)"
    fi
    [ "$(grep -c '^Level won$' "$GAME_OUT")" -ge 2 ] ||
        fail "game ended with exit 0 after ${1}s without reaching the end scene (seed $seed)"
    echo "soak: the end cube was clicked after ${1}s; the game ended legitimately (seed $seed)"
    exit 0
}

start_display
start_game
wait_for_title "fps: " 90
win=$GAME_WINDOW
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
width=$(xdotool getwindowgeometry "$win" | awk '/Geometry/ {split($2, g, "x"); print g[1]}')
height=$(xdotool getwindowgeometry "$win" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')

taps=(F2 F3 F4 F5 F6 F7 Return space Up Down)
moves=(w a s d)
start=$SECONDS
base_rss=
samples=0
echo "soak: ${duration}s, seed $seed, window ${width}x${height}" | tee -a "$log"
while :; do
    elapsed=$((SECONDS - start))
    kill -0 "$GAME_PID" 2>/dev/null || ended "$elapsed"
    if [ -z "$base_rss" ] && [ "$elapsed" -ge "$base_at" ]; then
        base_rss=$(rss_kb)
        echo "soak: RSS at ${elapsed}s: ${base_rss} kB" | tee -a "$log"
    fi
    if [ $((elapsed / 10)) -ge "$samples" ]; then
        samples=$((elapsed / 10 + 1))
        echo "t=${elapsed}s rss=$(rss_kb) kB" >>"$log"
    fi
    [ "$elapsed" -ge "$duration" ] && break

    # Keys go to the focused window through XTEST, as a keyboard's would.
    case $((RANDOM % 10)) in
    0 | 1) # a tap of a toggle, mode or history key
        key=${taps[$((RANDOM % ${#taps[@]}))]}
        xdotool keydown "$key"; sleep "0.$((RANDOM % 3 + 1))"; xdotool keyup "$key" ;;
    2 | 3 | 4) # walking or block moves, held for a while
        key=${moves[$((RANDOM % 4))]}
        xdotool keydown "$key"; sleep "$((RANDOM % 2)).$((RANDOM % 10))"; xdotool keyup "$key" ;;
    5) # two movement keys at once
        k1=${moves[$((RANDOM % 4))]}; k2=${moves[$((RANDOM % 4))]}
        xdotool keydown "$k1" keydown "$k2"; sleep "0.$((RANDOM % 9 + 1))"; xdotool keyup "$k1" keyup "$k2" ;;
    6 | 7) # mouse look
        for _ in 1 2 3 4; do
            xdotool mousemove_relative -- $((RANDOM % 121 - 60)) $((RANDOM % 81 - 40)); sleep 0.05
        done ;;
    8) # left click somewhere: picks a block, or the end cube in the end scene
        xdotool mousemove $((RANDOM % width)) $((RANDOM % height)) mousedown 1
        sleep "0.$((RANDOM % 3 + 1))"; xdotool mouseup 1 ;;
    9) # right click: slide/roll switch
        xdotool mousedown 3; sleep "0.$((RANDOM % 3 + 1))"; xdotool mouseup 3 ;;
    esac
    sleep "0.$((RANDOM % 3))"
done

# Every held key and button released, the game must still answer Escape.
xdotool keyup w a s d space Return Up Down 2>/dev/null
xdotool mouseup 1 2>/dev/null; xdotool mouseup 3 2>/dev/null
end_rss=$(rss_kb)
[ -n "$end_rss" ] || ended "$duration"
echo "soak: RSS at the end (${duration}s): ${end_rss} kB" | tee -a "$log"
[ -n "$base_rss" ] || fail "no RSS reference taken"
growth=$(awk -v a="$base_rss" -v b="$end_rss" 'BEGIN {printf "%.2f", (b - a) * 100.0 / a}')
# What the input made the game say, to show it arrived.
{ echo "soak: game console lines after start-up (count, line):"
  sed -n '/^bound FBO!$/,$p' "$GAME_OUT" | sort | uniq -c | sort -rn | head -20; } | tee -a "$log"
echo "soak: RSS growth ${growth}% (limit ${max_growth}%), levels won: $(grep -c '^Level won$' "$GAME_OUT")" | tee -a "$log"
xdotool windowfocus "$win" 2>/dev/null
xdotool keydown Escape; sleep 0.5; xdotool keyup Escape
wait_game_exit 30
[ "$GAME_EXIT" = 0 ] || fail "Escape after the soak: exit code $GAME_EXIT"
awk -v g="$growth" -v m="$max_growth" 'BEGIN {exit !(g < m)}' ||
    fail "resident memory grew by ${growth}% (from ${base_rss} kB to ${end_rss} kB)"
echo "soak_test: ok"
