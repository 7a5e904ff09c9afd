# The real game started on damaged or hostile run-time data: level files, scene
# textures, lens-flare bitmaps, shader sources, and a closed or broken console.
# Each row of the table runs the game in its own scratch copy of the run
# directory and checks the console lines, the exit code, and that it never dies
# by a signal, hangs, or grows past a memory limit. Rows in which the game still
# starts must reach the "fps: " title and end on Escape with exit 0.
#   bash bad_inputs_test.sh <cellpuzzle> <run-dir>
# BAD_INPUT_GROUPS: the groups of rows to run, separated by spaces (level scene
# texture flare shader console); all when unset.
# BAD_INPUT_ROWS: an extended regular expression; only the rows of those groups
# whose names match it run.
# BAD_INPUT_MEMORY_MB: the largest resident size a row may reach (default 1500);
# a row run with MEMORY_MB=<n> has a limit of its own, and one run with
# TIME_S=<n> must end or reach its title within n seconds of its launch, on
# the clock (default 90).
# BAD_INPUT_SLOWER: a factor for those rows' own limits, for a build that
# takes more memory and time (the sanitizer build).
# GAME_TEST_TOOLS: the folder of the test tools (bigpng, bigfbx).
set -u
source "$(dirname "$0")/gamelib.sh"

SOURCE_RUN_DIR=$RUN_DIR
SCRATCH=$(mktemp -d /tmp/bad-inputs.XXXXXX)
trap 'cleanup; rm -rf "$SCRATCH"' EXIT
start_display

passed=0
failed=0
skipped=0
failures=()
GROUPS_RUN=${BAD_INPUT_GROUPS:-level scene texture flare shader console}
MEMORY_LIMIT_KB=
TOOLS=${GAME_TEST_TOOLS:-}
GROUP=
LAUNCHED=
ROW_GROUPS=
PEAK_KB=0

# The rows below, up to the next call, belong to group $1.
group() { GROUP=$1; ROW_GROUPS+=" $1"; }

# The time since the row's game was launched, as "12.3 s", or nothing before.
since_launch() {
    [ -n "$LAUNCHED" ] || return 0
    local us=$(( ${EPOCHREALTIME//[!0-9]/} - LAUNCHED ))
    echo "$((us / 1000000)).$((us / 100000 % 10)) s"
}

row_fail() {
    failed=$((failed + 1))
    failures+=("$ROW: $*")
    echo "FAIL [$ROW]: $*${LAUNCHED:+ ($(since_launch) after the launch)}"
    echo "--- game output ---"; cat "$GAME_OUT"; echo "---"
    if [ -n "$GAME_PID" ]; then kill -9 "$GAME_PID" 2>/dev/null; wait "$GAME_PID" 2>/dev/null; GAME_PID=; fi
}

# Notes the game's peak resident size; returns 1 (after killing it) once it
# is past the limit, so a runaway row ends before it takes the machine.
watch_memory() {
    local kb
    kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$GAME_PID/status" 2>/dev/null) || return 0
    [ -n "$kb" ] || return 0
    [ "$kb" -gt "$PEAK_KB" ] && PEAK_KB=$kb
    if [ "$kb" -gt "$MEMORY_LIMIT_KB" ]; then
        kill -9 "$GAME_PID" 2>/dev/null
        return 1
    fi
    return 0
}

# Waits for the game to end by itself, up to $1 s on the clock from $2 (a
# clock_us reading, such as the launch's; now when not given); sets GAME_EXIT,
# or returns 1 (2 when it grew past the memory limit).
await_exit() {
    local end_us
    end_us=$(deadline "$1" "${2:-}")
    while :; do
        if ! kill -0 "$GAME_PID" 2>/dev/null; then
            wait "$GAME_PID"; GAME_EXIT=$?; GAME_PID=; return 0
        fi
        watch_memory || return 2
        before "$end_us" || return 1
        sleep 0.1
    done
}

# Waits for a window whose title starts with "fps: ", up to $1 s on the clock
# from $2 (as for await_exit); sets WINDOW to its id. Runs in the row's shell,
# so that PEAK_KB counts the start too.
await_title() {
    local id end_us
    end_us=$(deadline "$1" "${2:-}")
    WINDOW=
    while :; do
        kill -0 "$GAME_PID" 2>/dev/null || return 1
        watch_memory || return 2
        for id in $(xdotool search --name '^fps: ' 2>/dev/null); do WINDOW=$id; return 0; done
        before "$end_us" || return 1
        sleep 0.1
    done
}

# Starts the game as the row's LAUNCH says: "" (console into the output file),
# "stdout-closed", "all-closed" (standard input, output and error), or
# "reader-leaves" (a pipe whose reader takes the first 300 bytes and goes).
launch_game() {
    case ${LAUNCH:-} in
    "") start_game ;;
    stdout-closed)
        (cd "$RUN_DIR" && exec "$GAME_BIN" >&- 2>"$GAME_OUT") &
        GAME_PID=$! ;;
    all-closed)
        (cd "$RUN_DIR" && exec "$GAME_BIN" <&- >&- 2>&-) &
        GAME_PID=$! ;;
    reader-leaves)
        rm -f "$RUN_DIR/console.fifo"
        mkfifo "$RUN_DIR/console.fifo"
        head -c 300 <"$RUN_DIR/console.fifo" >"$GAME_OUT" &
        (cd "$RUN_DIR" && exec "$GAME_BIN" >console.fifo 2>&1) &
        GAME_PID=$! ;;
    esac
}

# Checks the console against the expectations: "re" lines in this order,
# "!re" nowhere, "=re" as the last line, "1*re" on exactly one line.
check_lines() {
    local spec re l i=0 last n
    mapfile -t lines <"$GAME_OUT"
    last=
    [ ${#lines[@]} -gt 0 ] && last=${lines[$((${#lines[@]} - 1))]}
    for spec in "$@"; do
        case $spec in
        '!'*) re=${spec:1}; grep -qE -- "$re" "$GAME_OUT" && { row_fail "unexpected line matching '$re'"; return 1; } ;;
        '1*'*)
            re=${spec:2}; n=$(grep -cE -- "$re" "$GAME_OUT")
            [ "$n" = 1 ] || { row_fail "$n lines matching '$re', expected one"; return 1; } ;;
        '='*) re=${spec:1}; [[ "$last" =~ $re ]] || { row_fail "last line '$last' does not match '$re'"; return 1; } ;;
        *)
            while [ $i -lt ${#lines[@]} ]; do
                l=${lines[$i]}; i=$((i + 1))
                [[ "$l" =~ $spec ]] && continue 2
            done
            row_fail "missing, or out of order: '$spec'"; return 1 ;;
        esac
    done
    return 0
}

# row NAME OUTCOME SETUP [EXPECTED-LINE...]
#   OUTCOME: "exit N" (the game ends by itself with code N), or "runs" / "runs:
#   ACTIONS" (it reaches its title; the actions, keys or "click", are played;
#   Escape then ends it with code 0), or "exit N | runs" (either; the expected
#   lines of the first, then "|", then those of the second). SETUP runs in the
#   scratch run directory.
row() {
    ROW=$1
    case " $GROUPS_RUN " in *" $GROUP "*) ;; *) skipped=$((skipped + 1)); return ;; esac
    [[ $ROW =~ ${BAD_INPUT_ROWS:-.} ]] || { skipped=$((skipped + 1)); return; }
    local outcome=$2 setup=$3 action waited ended= spec bar=
    LAUNCHED=
    local -a refused=() running=()
    shift 3
    case $outcome in *" | runs")
        ended=${outcome%" | runs"}; outcome=runs
        for spec in "$@"; do
            if [ "$spec" = "|" ]; then bar=1
            elif [ -n "$bar" ]; then running+=("$spec")
            else refused+=("$spec"); fi
        done
        [ -n "$bar" ] || { row_fail "no '|' between the lines of the refusal and those of the run"; return; } ;;
    esac
    local slower=${BAD_INPUT_SLOWER:-1}
    local limit_mb=${BAD_INPUT_MEMORY_MB:-1500} limit_s=90
    [ -n "${MEMORY_MB:-}" ] && limit_mb=$((MEMORY_MB * slower))
    [ -n "${TIME_S:-}" ] && limit_s=$((TIME_S * slower))
    MEMORY_LIMIT_KB=$((limit_mb * 1024))
    local dir=$SCRATCH/$(echo "$ROW" | tr -c 'A-Za-z0-9\n' '_')
    mkdir -p "$dir"
    (cd "$SOURCE_RUN_DIR" && tar cf - --exclude=./artifacts .) | (cd "$dir" && tar xf -)
    (cd "$dir" && eval "$setup") || { row_fail "setup failed"; return; }
    RUN_DIR=$dir
    GAME_BIN=$dir/cellpuzzle
    : >"$GAME_OUT"
    PEAK_KB=0
    # The row's limit counts from here: the time to the title, or to the exit.
    LAUNCHED=$(clock_us)
    launch_game
    case $outcome in
    "exit "*)
        await_exit "$limit_s" "$LAUNCHED"; waited=$?
        [ $waited = 2 ] && { row_fail "resident size past $limit_mb MB"; return; }
        [ $waited = 0 ] || { row_fail "still running after $limit_s s (expected: $outcome)"; return; }
        [ "$GAME_EXIT" -gt 128 ] && { row_fail "killed by signal $((GAME_EXIT - 128))"; return; }
        [ "$GAME_EXIT" = "${outcome#exit }" ] || { row_fail "exit code $GAME_EXIT, expected ${outcome#exit }"; return; }
        ;;
    runs*)
        await_title "$limit_s" "$LAUNCHED" || {
            waited=$?
            [ $waited = 2 ] && { row_fail "resident size past $limit_mb MB before the first frame"; return; }
            GAME_EXIT=
            await_exit 1 && [ "$GAME_EXIT" -gt 128 ] && { row_fail "killed by signal $((GAME_EXIT - 128))"; return; }
            [ -n "$ended" ] && [ -n "$GAME_EXIT" ] || { row_fail "no 'fps: ' title within $limit_s s (exit code ${GAME_EXIT:-none})"; return; }
            [ "$GAME_EXIT" = "${ended#exit }" ] || { row_fail "exit code $GAME_EXIT, expected ${ended#exit } or a running game"; return; }
            row_passes "${refused[@]}"; return
        }
        xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW" 2>/dev/null
        for action in ${outcome#runs:}; do
            case $action in
            runs) ;;
            click) xdotool mousemove 640 512 mousedown 1; sleep "$(frame_hold "$WINDOW")"; xdotool mouseup 1; sleep 0.3 ;;
            *) xdotool keydown "$action"; sleep "$(frame_hold "$WINDOW")"; xdotool keyup "$action"; sleep 0.3 ;;
            esac
        done
        sleep 1
        kill -0 "$GAME_PID" 2>/dev/null || {
            await_exit 1; row_fail "ended during play with exit code $GAME_EXIT"; return
        }
        watch_memory || { row_fail "resident size past $limit_mb MB"; return; }
        # Held until the game ends: a loaded machine's frame can take longer
        # than a short press, and the game reads the key's state each frame.
        xdotool keydown Escape
        await_exit 30; waited=$?
        xdotool keyup Escape
        [ $waited = 2 ] && { row_fail "resident size past $limit_mb MB"; return; }
        [ $waited = 0 ] || { row_fail "a held Escape did not end the game within 30 s"; return; }
        [ "$GAME_EXIT" = 0 ] || { row_fail "exit code $GAME_EXIT after Escape"; return; }
        [ -n "$ended" ] && set -- "${running[@]}"
        ;;
    esac
    row_passes "$@"
}

# The row's last check, its console lines; the row passes when they hold.
row_passes() {
    # A sanitizer build reports a memory error on the console, whatever the exit code.
    check_lines "!^==[0-9]+==ERROR: " "!runtime error: " "$@" || return
    passed=$((passed + 1))
    echo "ok [$ROW] (peak resident size $((PEAK_KB / 1024)) MB, $(since_launch) after the launch)"
    rm -rf "$dir"
}

IMPORT_FAILED='Unable to import the FBX file!$'
INIT_FAILED='^KFbxImporter::Initialize\(\) failed\.$'
IMPORT_CALL_FAILED='^KFbxImporter::Import\(\) failed\.$'
NO_SHADER='^Can not find shaderfile ! $'
R=$SOURCE_RUN_DIR
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
# Image files whose headers once broke the decoders (see its README).
BAD_IMAGES=$SOURCE_DIR/fuzz/image-regressions

# --- Level files ----------------------------------------------------------------
group level
row "missing level1.fbx" "exit 1" "rm level1.fbx" \
    "^Loaded all shaders$" "$IMPORT_FAILED" "$INIT_FAILED" '=^Error: File level1\.fbx cannot be opened \(No such file or directory\)$' "!Could not load"
row "missing level2.fbx" "exit 1" "rm level2.fbx" \
    "$IMPORT_FAILED" "$INIT_FAILED" '=^Error: File level2\.fbx cannot be opened \(No such file or directory\)$'
row "missing endcube.fbx" "exit 1" "rm endcube.fbx" \
    "$IMPORT_FAILED" "$INIT_FAILED" '=^Error: File endcube\.fbx cannot be opened \(No such file or directory\)$'
row "level file is a folder" "exit 1" "rm level2.fbx && mkdir level2.fbx" \
    "$IMPORT_FAILED" "$INIT_FAILED" '=^Error: File level2\.fbx is not a regular file$'
row "level file is a named pipe without a writer" "exit 1" "rm level1.fbx && mkfifo level1.fbx" \
    "^Loaded all shaders$" "$IMPORT_FAILED" "$INIT_FAILED" '=^Error: File level1\.fbx is not a regular file$'
row "level file is a link to an endless device" "exit 1" "ln -sf /dev/zero endcube.fbx" \
    "$IMPORT_FAILED" "$INIT_FAILED" '=^Error: File endcube\.fbx is not a regular file$'
row "empty level1.fbx" "exit 1" ": >level1.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The file level1\.fbx is empty$'
row "empty endcube.fbx" "exit 1" ": >endcube.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The file endcube\.fbx is empty$'
row "truncated level1.fbx" "exit 1" "head -c 30000 '$R/level1.fbx' >level1.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The file level1\.fbx is damaged$'
row "truncated level2.fbx, cut mid-line" "exit 1" "head -c \$((\$(stat -c %s '$R/level2.fbx') - 7)) '$R/level2.fbx' >level2.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The file level2\.fbx is cut short$'
row "PNG image renamed to level2.fbx" "exit 1" "cp Textures/marble.png level2.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The file level2\.fbx is no FBX file$'
row "BMP image renamed to endcube.fbx" "exit 1" "cp Textures/SunLight.bmp endcube.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The file endcube\.fbx is no FBX file$'
row "shader source renamed to level1.fbx" "exit 1" "cp Shader/text.frag level1.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The file level1\.fbx is no FBX file$'
# Nearly always no FBX file; whatever ufbx makes of them, the line names the file.
row "random bytes as level1.fbx" "exit 1" "head -c 65536 /dev/urandom >level1.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: .* level1\.fbx( |$)'
row "zeros as level2.fbx" "exit 1" "head -c 65536 /dev/zero >level2.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The file level2\.fbx is no FBX file$'
row "README as level2.fbx" "exit 1" "cp '$SOURCE_DIR/README.md' level2.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The file level2\.fbx is no FBX file$'
# Text that ufbx reads as records, of no FBX version.
row "a memory map as level2.fbx" "exit 1" "cat /proc/self/maps >level2.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The file level2\.fbx is no FBX file$'

# --- Scene content: node graphs and meshes ----------------------------------------
# Rows of this group also run against the ASan build.
group scene
# A property type that our own FBX reader, before ufbx, stopped at: the import
# reads it like any other.
row "level2.fbx with a model property of type KTime" "runs" \
    "sed -i '0,/P: \"RotationActive\"/s//P: \"Stamp\", \"KTime\", \"Time\", \"\",5\\n&/' level2.fbx" \
    "^bound FBO!" "!Unable to import"
row "level2.fbx with a damaged animation key" "exit 1" \
    "cp '$SOURCE_DIR/fuzz/regressions/damaged-animation-key-time.fbx' level2.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=^Error: The file level2\.fbx is damaged$"
# A file written by another exporter plays; one whose records are not closed
# as the format says is refused.
row "level2.fbx written by another exporter" "runs" \
    "cp '$SOURCE_DIR/tests/fixtures/other_exporter_ascii.fbx' level2.fbx" \
    "^bound FBO!" "!Unable to import"
row "level2.fbx from another exporter's binary writer, its records left open" "exit 1" \
    "cp '$SOURCE_DIR/tests/fixtures/other_exporter_binary.fbx' level2.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The file level2\.fbx is damaged$'

# Node graphs that are no tree, or too deep, are refused. A node that is its
# own ancestor is refused by ufbx before there is a scene, naming no node.
row "level1.fbx with a node that is its own child" "exit 1" \
    "sed -i '/^Connections:/a\\	C: \"OO\",100000004,100000004' level1.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The node graph of level1\.fbx has a cycle$'
row "level1.fbx with two nodes each the parent of the other" "exit 1" \
    "sed -i -e 's/C: \"OO\",100000000,0\$/C: \"OO\",100000000,100000001/' -e 's/C: \"OO\",100000001,0\$/C: \"OO\",100000001,100000000/' level1.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The node graph of level1\.fbx has a cycle$'
row "level1.fbx with a node below two parents" "exit 1" \
    "sed -i '/^Connections:/a\\	C: \"OO\",100000004,100000000' level1.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The node "Block5" of level1\.fbx has more than one parent$'
row "level1.fbx nested 60,000 deep" "exit 1" \
    "awk 'BEGIN { print \"; FBX 7.4.0 project file\"; print \"Objects:  {\";
                  for (i = 1; i <= 60000; i++) printf \"\\tModel: %d, \\\"Model::N%d\\\", \\\"Null\\\" {\\n\\t}\\n\", i, i;
                  print \"}\"; print \"Connections:  {\";
                  for (i = 1; i <= 60000; i++) printf \"\\tC: \\\"OO\\\",%d,%d\\n\", i, i - 1;
                  print \"}\" }' >level1.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=^Error: The node tree of level1\.fbx is nested deeper than 1000 levels$"

# A mesh the import cannot read fails it, naming the node: the ids of the
# meshes after it must not shift. A polygon that points past the vertices
# makes ufbx refuse the whole file, without saying which mesh it was.
damage_array() {  # <geometry name> <array> <first value> <file>
    awk -v g="Geometry::$1\"" -v a="$2: " -v v="$3" '
        index($0, g) { in_geometry = 1 }
        in_geometry && index($0, a) { in_array = 1 }
        in_array && /a: / { sub(/a: [-0-9]+/, "a: " v); in_array = 0; in_geometry = 0 }
        { print }' "$4" >"$4.damaged" && mv "$4.damaged" "$4"
}
row "level1.fbx with a polygon index of 999999 in a block" "exit 1" \
    "damage_array Block5Mesh PolygonVertexIndex 999999 level1.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: A mesh of level1\.fbx cannot be read$'
row "level1.fbx with a UV index of -7 in a ledge" "exit 1" \
    "damage_array Ledge1Mesh UVIndex -7 level1.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" '=^Error: The mesh of the node "Ledge1" of level1\.fbx cannot be read$'

# A scene without meshes is a scene: the game starts.
row "level2.fbx holding only a null node" "runs" \
    "printf '; FBX 7.4.0 project file\\nFBXHeaderExtension:  {\\n\\tFBXVersion: 7400\\n}\\nObjects:  {\\n\\tModel: 1, \"Model::Empty\", \"Null\" {\\n\\t}\\n}\\nConnections:  {\\n\\tC: \"OO\",1,0\\n}\\n' >level2.fbx" \
    "^bound FBO!" "!Unable to import"

# Small files that ask for far more memory than they hold: a property template
# the import must not copy into every object, and a packed array whose declared
# size is not what it may take on trust. Refused at start for what they ask, or
# played, the game stays under 1000 MB.
NO_MEMORY='^Error: Reading level2\.fbx would take more than the '
MEMORY_MB=1000 row "level2.fbx with a template of 4,000 properties for 4,000 models" "exit 1 | runs" \
    "'$TOOLS/bigfbx' template 4000 level2.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$NO_MEMORY" "|" "^bound FBO!" "!Unable to import"
# Its stream inflates to an eighth of the size it declares: the file is damaged,
# or asks for more than a level file may take.
MEMORY_MB=1000 row "level2.fbx with a packed KeyTime array declaring 260 million keys" "exit 1 | runs" \
    "'$TOOLS/bigfbx' keytimes 260000000 level2.fbx" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$NO_MEMORY|^Error: The file level2\.fbx is damaged$" "|" "^bound FBO!" "!Unable to import"

# What a level file makes the game hold is counted as the game builds it: a
# mesh once for every node that holds it, each mesh and object at its own
# cost, ufbx's scene and its work. Each of these small files asks for
# gigabytes or minutes; refused, or played at the budget's edge, the game
# stays under 1000 MB and answers within 30 s.
OVER_BUDGET='^Error: The meshes of level2\.fbx would take more than the [0-9]+ MB left of the 300 MB the level files may take together \(at the node "M0"\)$'
OVER_WORK='^Error: Reading level2\.fbx would take more than the 128 MB of work memory a level file may take$'
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: one mesh of 1.9 million triangles on 300 models" "exit 1" \
    "'$TOOLS/bigfbx' mesh 1900000 300 level2.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_BUDGET"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: one mesh of 1.9 million triangles on one model" "exit 1" \
    "'$TOOLS/bigfbx' mesh 1900000 1 level2.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_BUDGET"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: 50,000 models, each with a one-triangle mesh of its own" "exit 1" \
    "'$TOOLS/bigfbx' meshes 50000 level2.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_WORK"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: 200,000 models, each with a one-triangle mesh of its own" "exit 1" \
    "'$TOOLS/bigfbx' meshes 200000 level2.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_WORK"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: a million triangles whose faces use 60,000 materials" "exit 1" \
    "'$TOOLS/bigfbx' materials 1000000 60000 level2.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_WORK"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: 380,000 textured triangles, just within the budget" "runs: Return w" \
    "'$TOOLS/bigfbx' mesh 380000 1 level2.fbx" "^bound FBO!" "!Unable to import"

# Every frame draws each mesh node of the active level and animates it and
# the nodes above it through the layers that drive them: level 1 in files
# that once took minutes a frame. Played, or refused for a cap at start.
OVER_MESH_NODES='^Error: The mesh nodes of level1\.fbx are more than the 400 a level may hold$'
OVER_FRAME_WORK='^Error: The animation "Take" of level1\.fbx would take more than the 100000 steps of work a frame may take$'
MEMORY_MB=1000 TIME_S=30 row "level1.fbx: 400 mesh nodes below a chain of 999 nodes, 5,000 override layers" "runs" \
    "'$TOOLS/bigfbx' layers override 999 400 5000 level1.fbx" "^bound FBO!" "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "level1.fbx: 36,000 mesh nodes below a chain of 999 nodes, one layer" "exit 1" \
    "'$TOOLS/bigfbx' layers shared 999 36000 1 level1.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_MESH_NODES"
MEMORY_MB=1000 TIME_S=30 row "level1.fbx: 400 mesh nodes at the root, 100,000 layers" "exit 1" \
    "'$TOOLS/bigfbx' layers 0 400 100000 level1.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_FRAME_WORK"
# The sun and its flares are drawn once for each mesh in each pass: 5,000
# one-triangle meshes took 11 s a frame facing the sun. Refused; at the cap
# the level plays.
MEMORY_MB=1000 TIME_S=30 row "level1.fbx: 5,000 models, each with a one-triangle mesh of its own" "exit 1" \
    "'$TOOLS/bigfbx' meshes 5000 level1.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_MESH_NODES"
MEMORY_MB=1000 TIME_S=30 row "level1.fbx: 400 models (the cap), each with a one-triangle mesh of its own" "runs: Return w" \
    "'$TOOLS/bigfbx' meshes 400 level1.fbx" "^bound FBO!" "!Unable to import"
# A property linked to another one takes the value of the end of its chain of
# links, which the import follows once; each link counts in a frame's work as
# ufbx follows it, and the stack's layers too. Once these took a second a
# frame, or a minute to the first; now the cap refuses them at start, and a
# file of short chains within it plays.
LINKED='each of their 9 transform properties animated and linked to the head of'
MEMORY_MB=1000 TIME_S=30 row "level1.fbx: 5,000 mesh nodes, $LINKED a 1,000-link chain of property links" "exit 1" \
    "'$TOOLS/bigfbx' linkchain 5000 1000 0 level1.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_MESH_NODES"
MEMORY_MB=1000 TIME_S=30 row "level1.fbx: the same with 10 KB property names sharing a prefix (a 33 MB file)" "exit 1" \
    "'$TOOLS/bigfbx' linkchain 5000 1000 10000 level1.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_MESH_NODES"
MEMORY_MB=1000 TIME_S=30 row "level1.fbx: 400 mesh nodes (the cap), $LINKED a 1,000-link chain of property links" "exit 1" \
    "'$TOOLS/bigfbx' linkchain 400 1000 0 level1.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_FRAME_WORK"
MEMORY_MB=1000 TIME_S=30 row "level1.fbx: 400 mesh nodes (the cap), the same with 10 KB property names sharing a prefix" "exit 1" \
    "'$TOOLS/bigfbx' linkchain 400 1000 10000 level1.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_FRAME_WORK"
MEMORY_MB=1000 TIME_S=30 row "level1.fbx: 400 mesh nodes (the cap), $LINKED a 20-link chain of 10 KB property names" "runs" \
    "'$TOOLS/bigfbx' linkchain 400 20 10000 level1.fbx" "^bound FBO!" "!Unable to import"
# ufbx finds a property's animation by comparing names; a frame takes the
# ends' values from what the import found once (once 1.7 s a frame).
MEMORY_MB=1000 TIME_S=30 row "level1.fbx: 400 mesh nodes (the cap), each of their 9 transform properties animated and linked to one of 1,000 animated properties of 10 KB names sharing a prefix" "runs" \
    "'$TOOLS/bigfbx' linkchain 400 1 10000 999 level1.fbx" "^bound FBO!" "!Unable to import"

# Every name, file name and value the import copies from a file counts where
# it is made, once for each copy; no step of the import costs a product of
# two of the file's counts, and ear clipping has a bound of its own. Each of
# these small files once took gigabytes or minutes; refused with the reason,
# or played, the game stays under 1000 MB and answers within 30 s.
OVER_TEXTURE_NAMES='^Error: The textures of level2\.fbx would take more than the [0-9]+ MB left of the 300 MB the level files may take together \(at the node "M0"\)$'
OVER_SPLIT='^Error: The polygons of level2\.fbx have more corners than a level file may have: the squares of the corners of those of more than 4 add up to more than 1000000000 \(at the node "M0"\)$'
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: 2,000 textures sharing a video whose names are a megabyte long" "exit 1" \
    "'$TOOLS/bigfbx' videonames 2000 1000000 level2.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_TEXTURE_NAMES"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: 400 models sharing a material of 10,000 textures" "runs" \
    "'$TOOLS/bigfbx' sharedtextures 400 10000 level2.fbx" "^bound FBO!" "Could not load: Textures/missing9999\.png$" \
    "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: one concave polygon of 200,000 corners" "exit 1" \
    "'$TOOLS/bigfbx' polygon 200000 level2.fbx" "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$OVER_SPLIT"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: one concave polygon of 30,000 corners, within the bound" "runs" \
    "'$TOOLS/bigfbx' polygon 30000 level2.fbx" "^bound FBO!" "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: a texture linked to a material under 200,000 property names" "runs" \
    "'$TOOLS/bigfbx' propnames 200000 level2.fbx" "^bound FBO!" "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: 5,000 Lambert materials over a template of 100,000 properties" "runs" \
    "'$TOOLS/bigfbx' lamberts 5000 100000 level2.fbx" "^bound FBO!" "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: 100,000 animation stacks and takes, half named as the active stack" "runs" \
    "'$TOOLS/bigfbx' stacks 100000 level2.fbx" "^bound FBO!" "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "level2.fbx: 400 models and stacks beside a megabyte-long shading model and active stack name" "runs" \
    "'$TOOLS/bigfbx' longnames 400 1000000 level2.fbx" "^bound FBO!" "!Unable to import"

# A file whose header declares the newer time unit (141,120,000 ticks a
# second) plays its animation at the speed it gives, not 327 times faster:
# level2 with its times in that unit.
to_new_time_unit() {  # <file>
    awk '
        function convert(v) { return sprintf("%.0f", v / 46186158000 * 141120000) }
        # The numbers after the prefix, each converted; an array may run on over lines.
        function times(line, prefix,   rest, n, v, i, out) {
            rest = substr(line, length(prefix) + 1); n = split(rest, v, ","); out = prefix
            for (i = 1; i <= n; i++) out = out (i > 1 ? "," : "") (v[i] ~ /[0-9]/ ? convert(v[i]) : v[i])
            return out
        }
        /FBXHeaderVersion: 1003/ { sub(/1003/, "1004"); print; print "\tOtherFlags:  {"; print "\t\tTCDefinition: 0"; print "\t}"; next }
        /(LocalTime|ReferenceTime): / { match($0, /^.*: /); print times($0, substr($0, 1, RLENGTH)); next }
        /P: "TimeSpanSt(art|op)"/ { match($0, /^.*,/); print times($0, substr($0, 1, RLENGTH)); next }
        /KeyTime: / { keys = 1; print; next }
        keys && /}/ { keys = 0 }
        keys { match($0, /^[\t ]*(a: )?/); print times($0, substr($0, 1, RLENGTH)); next }
        { print }' "$1" >"$1.new" && mv "$1.new" "$1"
}
row "level2.fbx in the newer time unit" "runs" "to_new_time_unit level2.fbx" "^bound FBO!" "!Unable to import"

# --- Scene textures: reported, the meshes drawn untextured ---------------------------
group texture
row "missing scene texture" "runs" "rm Textures/marble.png" \
    "^bound FBO!" "Could not load: Textures/marble\.png$" "!Unable to import"
row "corrupt scene texture (random bytes)" "runs" "head -c 3000 /dev/urandom >Textures/wall_bricks.png" \
    "Could not load: Textures/wall_bricks\.png$"
row "truncated scene texture" "runs" "head -c 2000 '$R/Textures/floor_tiles.png' >Textures/floor_tiles.png" \
    "Could not load: Textures/floor_tiles\.png$"
row "scene texture that is another format" "runs" "cp Textures/Flare1.bmp Textures/block_teal.png" \
    "Could not load: Textures/block_teal\.png$"
row "no Textures folder" "runs: F6 F3 click" "rm -r Textures" \
    "Could not load: .*/Textures/Flare1\.bmp$" "Could not load: .*/Textures/SunLight\.bmp$" \
    "Could not load: Textures/" "^Vertex Array on$"

# Headers declaring more than the game holds are refused before decoding.
row "scene texture PNG declaring 65536 x 65536" "runs" "cp '$BAD_IMAGES/grey-65536x65536.png' Textures/marble.png" \
    "Could not load: Textures/marble\.png$" "!Unable to import"
row "scene texture PNG declaring 32768 x 32768" "runs" "cp '$BAD_IMAGES/grey-32768x32768.png' Textures/wall_bricks.png" \
    "Could not load: Textures/wall_bricks\.png$"
row "scene texture RGBA PNG declaring 32768 x 32768" "runs" "cp '$BAD_IMAGES/rgba-32768x32768.png' Textures/exit_portal.png" \
    "Could not load: Textures/exit_portal\.png$"
row "real 16384 x 16384 scene texture" "runs: F6" "'$TOOLS/bigpng' 16384 16384 Textures/floor_tiles.png" \
    "Could not load: Textures/floor_tiles\.png$"
# Every format a texture may have loads, 16 bits a channel included.
row "16-bit RGBA PNG scene texture" "runs: F6" "/usr/bin/convert Textures/marble.png -depth 16 PNG64:Textures/marble.png" \
    "^bound FBO!" "!Could not load" "!Unable to import"

# Level textures of 4096 x 4096 pixels, the largest an image may have, fill
# the levels' texture budget: meshes past it are drawn untextured, and the
# console says so once for the file. The textures are shared by the levels.
OVER_TEXTURES='^The levels'"'"' textures are over their memory budget of 300 MB$'
MEMORY_MB=1000 TIME_S=30 row "level1's marble.png a valid 4096 x 4096 PNG" "runs: F6 Return w" \
    "'$TOOLS/bigpng' 4096 4096 Textures/marble.png" \
    "^bound FBO!" "1*Could not load: Textures/marble\.png$" "1*$OVER_TEXTURES" "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "every level texture a valid 4096 x 4096 PNG" "runs: F6 Return w" \
    "for t in Textures/*.png; do '$TOOLS/bigpng' 4096 4096 \$t || exit 1; done" \
    "^bound FBO!" "1*Could not load: Textures/marble\.png$" "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "every level texture 4096 x 4096 and level2.fbx at the scene budget" "runs: Return w" \
    "for t in Textures/*.png; do '$TOOLS/bigpng' 4096 4096 \$t || exit 1; done; '$TOOLS/bigfbx' mesh 380000 1 level2.fbx" \
    "^bound FBO!" "!Unable to import"
# What decoding holds counts in the texture budget too: a 16-bit picture
# stored without compression (131 MB of file, as much again in DevIL) as the
# last texture, with level2 at the scene budget.
MEMORY_MB=1000 TIME_S=30 row "level2.fbx at the scene budget, a 4096 x 4096 exit_portal.png, a stored 16-bit 4096 x 4000 endcube_gold.png" "runs: Return w" \
    "'$TOOLS/bigfbx' mesh 380000 1 level2.fbx && '$TOOLS/bigpng' 4096 4096 Textures/exit_portal.png && '$TOOLS/bigpng' rgba16-stored 4096 4000 Textures/endcube_gold.png" \
    "^bound FBO!" "1*Could not load: Textures/endcube_gold\.png$" "1*$OVER_TEXTURES" "!Unable to import"
# A texture file is read and decoded once for the game, whatever comes of it:
# many textures naming one file that fails take no longer than one.
MEMORY_MB=1000 TIME_S=30 row "200 textures naming one 4096 x 4096 PNG with a wrong IDAT checksum" "runs: Return w" \
    "'$TOOLS/bigfbx' textures 200 level2.fbx && '$TOOLS/bigpng' bad-idat-crc 4096 4096 Textures/marble.png" \
    "^Could not load: Textures/marble\.png$" "!$OVER_TEXTURES" "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "200 textures sharing one Video of a 4096 x 4096 PNG with a wrong IDAT checksum" "runs: Return w" \
    "'$TOOLS/bigpng' bad-idat-crc 4096 4096 bad.png && '$TOOLS/bigfbx' videotextures 200 bad.png level2.fbx" \
    "^Could not load: Textures/marble\.png$" "!$OVER_TEXTURES" "!Unable to import"
# Decoding is bounded over the game, failed decodes included: a level of 100
# texture files, each a distinct interlaced 16-bit 4096 x 4096 PNG (151 KB)
# that fails at the end of its decoding. A wrong chunk checksum is found
# while the chunks are walked, before decoding; a wrong Adler-32 or a stream
# cut short only by decoding, so past the bound the rest are refused.
DISTINCT_BAD=()
for i in $(seq 0 99); do DISTINCT_BAD+=("^Could not load: Textures/bad$i\\.png$"); done
OVER_DECODING='^The levels'"'"' textures are over their decoding budget of 134217728 pixels$'
MEMORY_MB=1000 TIME_S=30 row "100 distinct 4096 x 4096 PNGs, each with a wrong IDAT checksum" "runs: Return w" \
    "'$TOOLS/bigfbx' distincttextures 100 'Textures/bad%d.png' level2.fbx && '$TOOLS/bigpng' copies=100 interlaced spoil=idat-crc rgba16 4096 4096 'Textures/bad%d.png'" \
    "${DISTINCT_BAD[@]}" "!$OVER_DECODING" "!$OVER_TEXTURES" "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "100 distinct 4096 x 4096 PNGs, each with a wrong Adler-32" "runs: Return w" \
    "'$TOOLS/bigfbx' distincttextures 100 'Textures/bad%d.png' level2.fbx && '$TOOLS/bigpng' copies=100 interlaced spoil=adler rgba16 4096 4096 'Textures/bad%d.png'" \
    "${DISTINCT_BAD[@]}" "$OVER_DECODING" "!$OVER_TEXTURES" "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "100 distinct 4096 x 4096 PNGs, each with its zlib stream cut short" "runs: Return w" \
    "'$TOOLS/bigfbx' distincttextures 100 'Textures/bad%d.png' level2.fbx && '$TOOLS/bigpng' copies=100 interlaced spoil=zlib-cut rgba16 4096 4096 'Textures/bad%d.png'" \
    "${DISTINCT_BAD[@]}" "$OVER_DECODING" "!$OVER_TEXTURES" "!Unable to import"
# A texture object counts what the driver holds, rows padded and all: one
# 1 x 4096 PNG of a hundred bytes on 2,000 mesh nodes took 1,711 MB when each
# object counted its 16 KB of pixels. Past the mesh-node cap the level is
# refused; at it, the meshes past the budget are drawn untextured. The nodes
# share one mesh, which takes its first node's material: with a texture of
# its own on each node, every picture is decoded and only the first drawn.
TALL_OVER_MESH_NODES='^Error: The mesh nodes of level1\.fbx are more than the 400 a level may hold$'
for n in 2,000 5,000; do
    MEMORY_MB=1000 TIME_S=30 row "one 1 x 4096 PNG on $n mesh nodes of level 1" "exit 1" \
        "'$TOOLS/bigfbx' textures ${n/,/} level1.fbx && '$TOOLS/bigpng' 1 4096 Textures/marble.png" \
        "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$TALL_OVER_MESH_NODES"
done
MEMORY_MB=1000 TIME_S=30 row "one 1 x 4096 PNG on 400 mesh nodes of level 1 (the cap)" "runs: Return w" \
    "'$TOOLS/bigfbx' textures 400 level1.fbx && '$TOOLS/bigpng' 1 4096 Textures/marble.png" \
    "^bound FBO!" "1*Could not load: Textures/marble\.png$" "$OVER_TEXTURES" "!Unable to import"
MEMORY_MB=1000 TIME_S=30 row "5,000 distinct 1 x 4096 PNGs, one for each mesh node of level 1" "exit 1" \
    "'$TOOLS/bigfbx' distincttextures 5000 'Textures/tall%d.png' level1.fbx && '$TOOLS/bigpng' copies=5000 1 4096 'Textures/tall%d.png'" \
    "$IMPORT_FAILED" "$IMPORT_CALL_FAILED" "=$TALL_OVER_MESH_NODES"
MEMORY_MB=1000 TIME_S=30 row "400 distinct 1 x 4096 PNGs, one for each mesh node of level 1 (the cap)" "runs: Return w" \
    "'$TOOLS/bigfbx' distincttextures 400 'Textures/tall%d.png' level1.fbx && '$TOOLS/bigpng' copies=400 1 4096 'Textures/tall%d.png'" \
    "^bound FBO!" "1*Could not load: Textures/tall0\.png$" "!Could not load: Textures/tall[1-9]" "$OVER_TEXTURES" \
    "!Unable to import"
# A file whose header is refused is not read past it.
MEMORY_MB=1000 TIME_S=30 row "100 textures naming one 134 MB file that is no image" "runs: Return w" \
    "'$TOOLS/bigfbx' textures 100 level2.fbx && head -c 134217728 /dev/zero >Textures/marble.png" \
    "^Could not load: Textures/marble\.png$" "!Unable to import"
# Headers that broke DevIL's decoders of the other formats (see the README
# of the kept inputs): level1's marble texture becomes the file, under a name
# of that format.
as_texture() {  # <file> <extension>
    sed -i "s|Textures/marble\.png|Textures/marble.$2|g" level1.fbx && cp "$1" "Textures/marble.$2"
}
# DevIL makes every GIF frame a picture of the logical screen's size: a
# 170-byte file of eight 3 x 3 images on a screen of 4096 x 4096, each image
# and the screen within a picture's size, is refused by its header, before
# DevIL decodes it (decoded, its picture would not fit the texture budget).
MEMORY_MB=1000 TIME_S=30 row "GIF scene texture of eight 3 x 3 images on a screen of 4096 x 4096" "runs" \
    "as_texture '$BAD_IMAGES/gif-8-images-of-3x3-on-a-4096x4096-screen.gif' gif" "Could not load: Textures/marble\.gif$" \
    "!$OVER_TEXTURES"
row "DDS scene texture whose linear size is below its picture" "runs" \
    "as_texture '$BAD_IMAGES/dds-linear-size-below-its-picture.dds' dds" "Could not load: Textures/marble\.dds$"
row "DDS scene texture with a depth but no volume flags" "runs" \
    "as_texture '$BAD_IMAGES/dds-depth-without-volume-flags.dds' dds" "Could not load: Textures/marble\.dds$"
row "DDS scene texture, a cube map of two faces" "runs" \
    "as_texture '$BAD_IMAGES/dds-cube-map-of-two-faces.dds' dds" "Could not load: Textures/marble\.dds$"
row "TIFF scene texture of more strips than its rows give" "runs" \
    "as_texture '$BAD_IMAGES/tiff-more-strips-than-its-rows-give.tif' tif" "Could not load: Textures/marble\.tif$"
row "TIFF scene texture giving its width twice" "runs" \
    "as_texture '$BAD_IMAGES/tiff-width-given-twice.tif' tiff" "Could not load: Textures/marble\.tiff$"
row "PSD scene texture whose resource name runs past its section" "runs" \
    "as_texture '$BAD_IMAGES/psd-resource-name-past-its-section.psd' psd" "Could not load: Textures/marble\.psd$"
row "PCX scene texture whose lines are shorter than its picture" "runs" \
    "as_texture '$BAD_IMAGES/pcx-line-shorter-than-its-picture.pcx' pcx" "Could not load: Textures/marble\.pcx$"
row "PPM scene texture whose pixels are cut short" "runs" \
    "as_texture '$BAD_IMAGES/ppm-pixels-cut-short.ppm' ppm" "Could not load: Textures/marble\.ppm$"
row "text PPM scene texture of 400-character lines" "runs" \
    "as_texture '$BAD_IMAGES/ppm-text-lines-of-400-characters.ppm' ppm" "Could not load: Textures/marble\.ppm$"
# Headers declaring sides of 60,000 and more, with a few bytes of pixels.
row "DDS scene texture declaring 65535 x 65535" "runs" \
    "{ printf 'DDS \x7c\0\0\0\x07\x10\x08\0\xff\xff\0\0\xff\xff\0\0'; head -c 56 /dev/zero;
       printf '\x20\0\0\0\x04\0\0\0DXT1'; head -c 64 /dev/zero; } >big.dds && as_texture big.dds dds" \
    "Could not load: Textures/marble\.dds$"
row "PCX scene texture declaring 65535 x 65535" "runs" \
    "{ printf '\x0a\x05\x01\x08\0\0\0\0\xfe\xff\xfe\xff\x48\0\x48\0'; head -c 49 /dev/zero;
       printf '\x03\xff\xff\x01\0'; head -c 1058 /dev/zero; } >big.pcx && as_texture big.pcx pcx" \
    "Could not load: Textures/marble\.pcx$"
row "PPM scene texture declaring 60000 x 60000" "runs" \
    "{ printf 'P6\n60000 60000\n255\n'; head -c 1000 /dev/zero; } >big.ppm && as_texture big.ppm ppm" \
    "Could not load: Textures/marble\.ppm$"

row "scene texture is a named pipe without a writer" "runs" "rm Textures/marble.png && mkfifo Textures/marble.png" \
    "Could not load: Textures/marble\.png$"
row "scene texture is a folder" "runs" "rm Textures/ledge_stone.png && mkdir Textures/ledge_stone.png" \
    "Could not load: Textures/ledge_stone\.png$"
row "scene texture is a link to an endless device" "runs" "ln -sf /dev/zero Textures/block_teal.png" \
    "Could not load: Textures/block_teal\.png$"

# --- Lens-flare bitmaps: reported with their path, left out ------------------------
group flare
row "missing lens-flare bitmap" "runs" "rm Textures/Flare2.bmp" \
    "^Loaded all shaders$" "^bound FBO!Could not load: .+/Textures/Flare2\.bmp$" "!Flare[134]\.bmp" "!SunLight"
row "all lens-flare bitmaps missing" "runs" "rm Textures/*.bmp" \
    "Could not load: .+/Textures/Flare1\.bmp$" "^Could not load: .+/Textures/Flare2\.bmp$" \
    "^Could not load: .+/Textures/Flare3\.bmp$" "^Could not load: .+/Textures/Flare4\.bmp$" \
    "^Could not load: .+/Textures/SunLight\.bmp$"
row "corrupt lens-flare bitmap (random bytes)" "runs" "head -c 3000 /dev/urandom >Textures/SunLight.bmp" \
    "Could not load: .+/Textures/SunLight\.bmp$"
row "truncated lens-flare bitmap" "runs" "head -c 100 '$R/Textures/Flare1.bmp' >Textures/Flare1.bmp" \
    "Could not load: .+/Textures/Flare1\.bmp$"
row "empty lens-flare bitmap" "runs" ": >Textures/Flare4.bmp" \
    "Could not load: .+/Textures/Flare4\.bmp$"

row "lens-flare bitmap declaring a height of INT_MIN" "runs" "cp '$BAD_IMAGES/height-intmin.bmp' Textures/SunLight.bmp" \
    "Could not load: .+/Textures/SunLight\.bmp$"
row "90-byte lens-flare bitmap declaring 65535 x 65535" "runs" "cp '$BAD_IMAGES/flare-65535x65535.bmp' Textures/Flare1.bmp" \
    "Could not load: .+/Textures/Flare1\.bmp$"
row "lens-flare bitmap is a named pipe without a writer" "runs" "rm Textures/Flare3.bmp && mkfifo Textures/Flare3.bmp" \
    "Could not load: .+/Textures/Flare3\.bmp$"
row "lens-flare bitmap is a folder" "runs" "rm Textures/Flare4.bmp && mkdir Textures/Flare4.bmp" \
    "Could not load: .+/Textures/Flare4\.bmp$"

# --- Shader sources -------------------------------------------------------------
group shader
row "missing first vertex shader" "exit 1" "rm Shader/vertexShader.vert" \
    "!^Loaded: " "!Loaded all shaders" "=$NO_SHADER"
row "missing fragment shader of the second program" "exit 1" "rm Shader/phongShader.frag" \
    "^Loaded: Shader/vertexShader\.vert$" "^Loaded: Shader/fragmentShader\.frag$" \
    "!phongShader" "!Loaded all shaders" "=$NO_SHADER"
row "missing last shader" "exit 1" "rm Shader/text.frag" \
    "^Loaded: Shader/LensFlare\.frag$" "!Shader/text\." "!Loaded all shaders" "=$NO_SHADER"
row "no Shader folder" "exit 1" "rm -r Shader" "!Loaded" "=$NO_SHADER"
row "empty shader source of an unused program" "runs" ": >Shader/text.frag" \
    "^Loaded: Shader/LensFlare\.frag$" "!Shader/text\." "^Loaded all shaders$"
row "empty shader source of a drawn program" "runs: Return w F6 click" ": >Shader/lambertShader.frag" \
    "^Loaded: Shader/phongShader\.frag$" "!lambertShader" "^Loaded all shaders$"
row "broken fragment shader" "runs: F6" "echo 'void main( { broken' >Shader/fragShadowMap.frag" \
    "^Loaded: Shader/vertexShadowMap\.vert$" "^Was not able to compile fragshader: " \
    "^Linker failure: " "^Loaded all shaders$"
row "broken vertex shader of the picking program" "runs: click Return click" "sed -i 's/void main/void mian/' Shader/vertexPik.vert" \
    "^Loaded: Shader/pickColor\.frag$" "^Linker failure: " "^Loaded all shaders$"
row "binary junk as a vertex shader" "runs" "head -c 4096 /dev/urandom >Shader/LensFlare.vert" \
    "^Was not able to compile vertexshader: " "^Loaded: Shader/LensFlare\.frag$" "^Linker failure: " "^Loaded all shaders$"
row "shader source is a folder" "exit 1" "rm Shader/pickColor.frag && mkdir Shader/pickColor.frag" \
    "^Loaded: Shader/lambertShader\.frag$" "!pickColor" "!Loaded all shaders" "=$NO_SHADER"
row "shader source is a link to an endless device" "exit 1" "ln -sf /dev/zero Shader/text.vert" \
    "^Loaded: Shader/LensFlare\.frag$" "!Loaded all shaders" "=$NO_SHADER"
row "shader source is a named pipe without a writer" "exit 1" "rm Shader/vertexShadowMap.vert && mkfifo Shader/vertexShadowMap.vert" \
    "^Loaded: Shader/pickColor\.frag$" "!Loaded all shaders" "=$NO_SHADER"
row "shader source larger than a megabyte" "exit 1" "(cat Shader/fragmentShader.frag; yes '// padding' | head -c 1100000) >Shader/fragmentShader.frag.big && mv Shader/fragmentShader.frag.big Shader/fragmentShader.frag" \
    "!Loaded" "=$NO_SHADER"

# --- Console: the game runs on without it ----------------------------------------
group console
LAUNCH=stdout-closed row "standard output closed" "runs: Return w F6 click" "" \
    "!Loaded"
LAUNCH=all-closed row "standard input, output and error closed" "runs: Return w" ""
LAUNCH=reader-leaves row "standard output a pipe whose reader leaves" "runs: click Return w" "" \
    "^Initialized GLFW $"

# A group that no row has (renamed, say) or a run of no rows at all tests
# nothing: that fails too.
for g in $GROUPS_RUN; do
    case " $ROW_GROUPS " in *" $g "*) ;; *) failures+=("no row is in the group '$g'") ;; esac
done
[ $((passed + failed)) -gt 0 ] || failures+=("no row ran")
echo
for f in "${failures[@]}"; do echo "FAILED: $f"; done
echo "$passed passed, $failed failed, $skipped not in the groups run ($GROUPS_RUN)"
[ ${#failures[@]} -eq 0 ]
