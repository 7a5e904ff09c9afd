# The real binary walked as a player would, through the X keyboard: W, S, A and D
# each move the view, and Space lifts it for a moment.
set -u
source "$(dirname "$0")/gamelib.sh"
start_display
start_game
wait_for_title "fps: " 90
win=$GAME_WINDOW
xdotool windowfocus --sync "$win" 2>/dev/null
sleep 4  # the level intro ends and the blocks sit on their cells

shots=$(mktemp -d /tmp/walk-shots.XXXXXX)
trap 'rm -rf "$shots"; cleanup' EXIT

# Walking from the start pose: the player drops to the floor and stands there.
press "$win" Return 0.5
# Standing: two pictures in a row agree within 30 s (a loaded machine may
# take a while).
screenshot "$win" "$shots/standing.png"
settled=$(deadline 30)
while :; do
    sleep 0.5
    mv "$shots/standing.png" "$shots/still.png"
    screenshot "$win" "$shots/standing.png"
    noise=$(differs "$shots/still.png" "$shots/standing.png")
    [ "$noise" -lt 500 ] && break
    before "$settled" || break
done
cp "$shots/still.png" "$shots/standing.png" "$ARTIFACTS/" 2>/dev/null
echo "standing: $noise pixels changed"
[ "$noise" -lt 500 ] || fail "the view keeps changing while standing still after 30 s (changed pixels: $noise)"

prev=$shots/standing.png
for key in w s a d; do
    press "$win" "$key" 0.4
    screenshot "$win" "$shots/$key.png"
    moved=$(differs "$prev" "$shots/$key.png")
    echo "$key: $moved pixels changed"
    [ "$moved" -gt 20000 ] || fail "holding $key did not move the view (changed pixels: $moved)"
    cp "$shots/$key.png" "$ARTIFACTS/walk_$key.png"
    prev=$shots/$key.png
done

# A jump lasts about three quarters of a second: some of the pictures taken
# while it runs show a lifted view. A loaded machine may take too long over a
# picture to catch one, so a few jumps are allowed. (At frames of 0.4 s or more
# a jump does not rise at all, which is why this test runs on its own.)
lifted=0
for jump in 1 2 3; do
    sleep 1.5  # standing again
    screenshot "$win" "$shots/before_jump.png"
    xdotool keydown --window "$win" space
    for i in 1 2 3 4; do screenshot "$win" "$shots/jump$i.ppm"; done
    xdotool keyup --window "$win" space
    for i in 1 2 3 4; do
        n=$(differs "$shots/before_jump.png" "$shots/jump$i.ppm")
        [ "$n" -gt "$lifted" ] && lifted=$n
    done
    echo "jump $jump: up to $lifted pixels changed ($(xdotool getwindowname "$win"))"
    [ "$lifted" -gt 20000 ] && break
done
[ "$lifted" -gt 20000 ] || fail "Space did not lift the view (changed pixels: at most $lifted)"

press "$win" Escape
wait_game_exit 30
[ "$GAME_EXIT" = 0 ] || fail "exit code $GAME_EXIT"
echo "play_walk_test: ok"
