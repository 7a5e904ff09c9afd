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
press "$win" w
sleep 0.5
screenshot "$win" "$ARTIFACTS/overview_slid.png"; region "$ARTIFACTS/overview_slid.png" /tmp/slid.$$.png
press "$win" Down
sleep 0.5
screenshot "$win" "$ARTIFACTS/overview_undone.png"; region "$ARTIFACTS/overview_undone.png" /tmp/undone.$$.png
moved=$(differs /tmp/before.$$.png /tmp/slid.$$.png)
back=$(differs /tmp/before.$$.png /tmp/undone.$$.png)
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
