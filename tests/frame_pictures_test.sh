# Pictures of the real game after the level intro: the level is drawn, shadows
# fall, F3 turns the picture to lines, and culling off (F7) or the client arrays
# (F6) leave the picture as it was. Screenshots are kept in the build's
# tests/artifacts.
set -u
GAME_ARTIFACTS=${GAME_ARTIFACTS:-$(cd "$(dirname "$1")/.." && pwd)/tests/artifacts}
source "$(dirname "$0")/gamelib.sh"
CONVERT=/usr/bin/convert

# Mean grey level of a picture, 0..1.
mean_grey() { "$CONVERT" "$1" -colorspace Gray -format "%[fx:mean]" info:; }
# Share of pixels darker than 3 % grey.
black_share() { "$CONVERT" "$1" -colorspace Gray -threshold 3% -negate -format "%[fx:mean]" info:; }
# Share of pixels that differ by more than 4 % between two pictures; when
# compare fails (a missing screenshot, say) its message comes through, as with
# differs, and no comparison below takes it for a number.
diff_share() {
    local ae
    ae=$(differs "$1" "$2" -fuzz 4%)
    [[ $ae =~ ^[0-9]+$ ]] || { echo "$ae"; return; }
    awk -v ae="$ae" 'BEGIN { printf "%.5f", ae / (1280 * 1024) }'
}
# Mean grey of a w x h patch at (x, y).
patch_grey() { "$CONVERT" "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -format "%[fx:mean]" info:; }
# a < b, both numbers; an empty value or a message is never less, nor more.
less_than() {
    awk -v a="$1" -v b="$2" 'BEGIN { n = "^-?[0-9.]+(e[+-]?[0-9]+)?$"; exit !(a ~ n && b ~ n && a + 0 < b + 0) }'
}

# A toggle key, then two frames' time for the next frame to show it.
toggle() { press "$win" "$1"; sleep 0.5; }

start_display
start_game
wait_for_title "fps: " 90
win=$GAME_WINDOW
xdotool windowfocus --sync "$win" 2>/dev/null
# The intro ends within two seconds of the first frame; the blocks then sit on their cells.
sleep 4

shot() { screenshot "$win" "$ARTIFACTS/frame_$1.png"; echo "$ARTIFACTS/frame_$1.png"; }

base=$(shot level1)
grey=$(mean_grey "$base")
less_than 0.12 "$grey" || fail "the frame is (nearly) black: mean grey $grey"
black=$(black_share "$base")
less_than "$black" 0.25 || fail "too much of the frame is black: $black"

# Shadows: the back wall behind the left ledge, and the floor beside the
# blocks, are darker than the lit wall and floor next to them.
shadow_check() {
    local what=$1 shaded lit
    shaded=$(patch_grey "$base" $2 $3 30 30)
    lit=$(patch_grey "$base" $4 $5 30 30)
    less_than "$shaded" "$(awk -v l="$lit" 'BEGIN { print l * 0.75 }')" ||
        fail "no shadow on the $what: shaded patch $shaded, lit patch $lit"
}
shadow_check wall 635 455 745 410
shadow_check floor 971 648 971 762

toggle F3
lines=$(shot lines)
toggle F3
black=$(black_share "$lines")
less_than 0.5 "$black" || fail "F3 did not turn the picture to lines: black share $black"
less_than "$black" 0.99 || fail "F3 drew nothing: black share $black"

before=$(shot before_culling_off)
toggle F7
unculled=$(shot culling_off)
toggle F7
d=$(diff_share "$before" "$unculled")
less_than "$d" 0.01 || fail "culling off changed the picture: $d of the pixels differ"

before=$(shot before_client_arrays)
toggle F6
client=$(shot client_arrays)
toggle F6
d=$(diff_share "$before" "$client")
less_than "$d" 0.01 || fail "the client arrays changed the picture: $d of the pixels differ"

grep -q "^Vertex Array on$" <(game_output) || fail "no 'Vertex Array on' line"
grep -q "^View frustum culling off$" <(game_output) || fail "no 'View frustum culling off' line"

press "$win" Escape
wait_game_exit 30
[ "$GAME_EXIT" = 0 ] || fail "exit code $GAME_EXIT"
echo "frame_pictures_test: ok"
