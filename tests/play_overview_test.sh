# The real binary driven as a player would: pick a block in the overview, slide
# it and undo the slide, the display toggles, walking with a hidden cursor, Escape.
set -u
source "$(dirname "$0")/gamelib.sh"
start_display
start_game
wait_for_title "fps: " 90
win=$GAME_WINDOW
xdotool windowfocus --sync "$win" 2>/dev/null
sleep 4  # the level intro ends and the blocks sit on their cells

# The red block (id 36) seen from the first level's overview pose.
region() { /usr/bin/convert "$1" -crop 260x200+220+580 +repage "$2"; }

click_at "$win" 341 680
wait_for_line "^Valid object ID 36 chosen\.$"
grep -qx "36" <(game_output) || fail "the picked id is not printed"
screenshot "$win" "$ARTIFACTS/overview_before.png"; region "$ARTIFACTS/overview_before.png" /tmp/before.$$.png

# Holds a key down until the block's region, against the picture before the
# slide, has changed in more pixels than $3 ("more") or fewer ("fewer"), or
# 30 s have passed: the overview's keys act once a press, and on a loaded
# machine a frame can outlast a short press or a fixed wait. Leaves the last
# region in $2, the window in overview_$5.png, and the count in CHANGED.
hold_until() {
    local key=$1 shot=$2 way=$3 limit=$4 end_us
    end_us=$(deadline 30)
    xdotool keydown --window "$win" "$key"
    while :; do
        screenshot "$win" "$shot.full.png"; region "$shot.full.png" "$shot"
        CHANGED=$(differs /tmp/before.$$.png "$shot")
        if [ "$way" = more ]; then [ "$CHANGED" -gt "$limit" ] && break
        else [ "$CHANGED" -lt "$limit" ] && break; fi
        before "$end_us" || break
        sleep 0.2
    done
    xdotool keyup --window "$win" "$key" 2>/dev/null || xdotool keyup "$key"
    mv "$shot.full.png" "$ARTIFACTS/overview_$5.png"
    sleep 0.2
}
hold_until w /tmp/slid.$$.png more 2000 slid
moved=$CHANGED
hold_until Down /tmp/undone.$$.png fewer 200 undone
back=$CHANGED
rm -f /tmp/before.$$.png /tmp/slid.$$.png /tmp/undone.$$.png
[ "$moved" -gt 2000 ] || fail "W did not move the block (changed pixels: $moved)"
[ "$back" -lt 200 ] || fail "Down did not put the block back (changed pixels: $back)"

# A click on the floor selects nothing.
click_at "$win" 640 900
wait_for_line "^No valid object clicked\.$"

for key in F4 F5 F6 F7; do press "$win" "$key"; done
wait_for_line "^View frustum culling off$"
expected="      NN sampling with     no mipmaps
      NN sampling with     NN mipmaps
Vertex Array on
View frustum culling off"
got=$(game_output | grep -E "sampling with|^Vertex Array|^View frustum")
[ "$got" = "$expected" ] || fail "function key lines: '$got'"

# Walking: the mouse look keeps the cursor at the screen centre.
press "$win" Return
sleep 0.5
xdotool mousemove --window "$win" 100 100
sleep 0.5
eval "$(xdotool getmouselocation --shell)"
[ "$X" -ge 600 ] && [ "$X" -le 680 ] && [ "$Y" -ge 470 ] && [ "$Y" -le 550 ] ||
    fail "cursor not held at the centre while walking ($X, $Y)"
screenshot "$win" "$ARTIFACTS/walking.png"

press "$win" Escape
wait_game_exit 30
[ "$GAME_EXIT" = 0 ] || fail "exit code $GAME_EXIT"
echo "play_overview_test: ok"
