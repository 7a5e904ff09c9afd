# The real binary: start-up lines, the frame-rate title, Escape and the close box.
set -u
source "$(dirname "$0")/gamelib.sh"
start_display

start_game
wait_for_title "fps: " 90
win=$GAME_WINDOW
title=$(xdotool getwindowname "$win")
[[ "$title" =~ ^fps:\ [0-9.e+-]+$ ]] || fail "unexpected title '$title'"
screenshot "$win" "$ARTIFACTS/startup.png"
xdotool windowfocus --sync "$win" 2>/dev/null
press "$win" Escape
wait_game_exit 30
[ "$GAME_EXIT" = 0 ] || fail "Escape: exit code $GAME_EXIT"

# The console's start-up lines, in order.
expected=(
  "^Initialized GLFW $"
  "^[0-9]+x[0-9]+$"
  "^OpenGL 3.3 core context created$"
  "^Initialized GLEW $"
  "^OpenGL Version: [0-9]"
  "^Having a core-profile$"
  "^Context is NOT forward compatible.$"
  "^Doing illegal operation \(glTranslate\) now...$"
  "^\(\+\) Illegal operation caused an error message.$"
  "^$"
)
line_no=0
mapfile -t lines < <(game_output)
for re in "${expected[@]}"; do
    found=
    while [ $line_no -lt ${#lines[@]} ]; do
        l=${lines[$line_no]}; line_no=$((line_no + 1))
        if [[ "$l" =~ $re ]]; then found=1; break; fi
    done
    [ -n "$found" ] || fail "missing, or out of order: $re"
done
grep -q "^1280x1024$" <(game_output) || fail "the 1280x1024 mode is not listed"

# Closing the window ends the game just as well.
start_game
wait_for_title "fps: " 90
win=$GAME_WINDOW
"$GAME_TEST_TOOLS/wmclose" "$win"
wait_game_exit 30
[ "$GAME_EXIT" = 0 ] || fail "close box: exit code $GAME_EXIT"
echo "startup_test: ok"
