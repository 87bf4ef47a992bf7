#!/usr/bin/env bash
# Times our composition of a stack of eight 3840 x 2160 layers against other composers flattening
# the same layers with their nearest operations: libvips, ImageMagick, GraphicsMagick, PIL and
# pixman. Bottom-up the stack is normal, multiply, screen with alpha, overlay, normal with alpha,
# multiply, screen with alpha, normal with alpha.
#
# usage: bench/peers.sh [QUILLMOOR_RENDER]
#   QUILLMOOR_RENDER  our quillmoor-render (default: $QUILLMOOR_RENDER, else
#                     build-release/tools/render/quillmoor-render of this checkout)
# Environment:
#   PEERS_THREADS  thread count for the composers that take one (default: the cores); each of
#                  them also runs with 1 thread, so every peer meets us at its own count
#   PEERS_REPEAT   whole-process runs per command, the median is shown (default 3)
#   PEERS_RUNS     timed compositions of an in-process measurement (default 5)
#   PEERS_SIZE     WIDTHxHEIGHT of the layers (default 3840x2160)
#   PEERS_KEEP=1   keep the work folder (its name is printed)
# The work folder goes into $TMPDIR (default /tmp) and takes about 2 GB at the default size.
#
# Missing composers are installed from Debian's packages (needs root). Two figures per composer:
#   whole process  wall time of one command: decode the PNG layers (ours: the layers file, whose
#                  pictures are PNG as well), compose, write an uncompressed PPM;
#   composition    the composition alone: in-process for ours, PIL and pixman (loading excluded);
#                  for the command-line tools, the command on their own uncompressed picture files
#                  (vips .v, the Magicks' .mpc pixel caches), so that no codec runs, less the same
#                  command on a 16 x 16 stack (their start-up); reading and writing raw pixels
#                  still count.
# Saving: the same layers written as PNG by us (.lyr with PNG blocks and .ora), libvips, ImageMagick
# and PIL, each at its default level.
# Ratios are peer / ours at the same thread count: above 1 means we are faster.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
companions=$here/peers
render=${1:-${QUILLMOOR_RENDER:-$root/build-release/tools/render/quillmoor-render}}
repeat=${PEERS_REPEAT:-3}
runs=${PEERS_RUNS:-5}
size=${PEERS_SIZE:-3840x2160}
cores=$(nproc)
threads=${PEERS_THREADS:-$cores}
# Debian's interpreter: python3-pil installs for it, whatever python3 comes first on PATH.
python=/usr/bin/python3

fail() {
    echo "peers.sh: $*" >&2
    exit 1
}

positive() { [[ $2 =~ ^[1-9][0-9]*$ ]] || fail "$1 must be a positive whole number, not \"$2\""; }
positive PEERS_REPEAT "$repeat"
positive PEERS_RUNS "$runs"
positive PEERS_THREADS "$threads"
[[ $size =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] || fail "PEERS_SIZE must be WIDTHxHEIGHT, not \"$size\""
width=${BASH_REMATCH[1]}
height=${BASH_REMATCH[2]}
[[ -x $render ]] || fail "no quillmoor-render at $render; build it first:
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMOOR_TESTS=OFF
  cmake --build build-release --target quillmoor-render
or pass its path as the first argument (or in QUILLMOOR_RENDER)"
render=$(realpath "$render") # the work happens in another folder

# ImageMagick 7 names its command magick; Debian's 6 installs convert-im6.q16. Absolute paths, so
# that nothing earlier on PATH stands in for them.
imagemagick() {
    local candidate
    for candidate in /usr/bin/magick /usr/bin/convert-im6.q16 /usr/bin/convert; do
        [[ -x $candidate ]] && { echo "$candidate"; return; }
    done
}

missing_packages() {
    command -v vips >/dev/null || echo libvips-tools
    [[ -n $(imagemagick) ]] || echo imagemagick
    command -v gm >/dev/null || echo graphicsmagick
    { [[ -x $python ]] && "$python" -c 'import PIL.ImageChops' 2>/dev/null; } || echo python3-pil
    { command -v pkg-config >/dev/null && pkg-config --exists pixman-1; } || echo libpixman-1-dev pkg-config
    command -v cc >/dev/null || echo gcc
}

install_peers() {
    local packages
    packages=$(missing_packages | tr '\n' ' ')
    [[ -z ${packages// /} ]] && return
    [[ $(id -u) -eq 0 ]] || fail "missing packages: ${packages% }; as root: apt-get install ${packages% }"
    echo "Installing $packages..."
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null || fail "apt-get update failed"
    # shellcheck disable=SC2086  # one word per package
    apt-get install -y -qq --no-install-recommends $packages >/dev/null || fail "apt-get install $packages failed"
    packages=$(missing_packages | tr '\n' ' ')
    [[ -z ${packages// /} ]] || fail "still missing after apt-get install: $packages"
}

install_peers
convert=$(imagemagick)

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-peers.XXXXXX")
cleanup() {
    if [[ ${PEERS_KEEP:-0} == 1 ]]; then echo "Work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM # through the EXIT trap, so the work folder goes too
cd "$work"

# --- The layers, in every form the composers read ---------------------------------------------

echo "Making 8 layers of $width x $height in $work..."
"$python" "$companions/make_layers.py" "$work" "$width" "$height"
# The same stack at 16 x 16: the command-line tools' start-up and fixed costs, taken off their
# raw-file runs.
mkdir tiny
"$python" "$companions/make_layers.py" tiny 16 16
"$render" convert stack.ora stack.lyr || fail "quillmoor-render cannot convert the OpenRaster stack"
mapfile -t stack <stack.txt # "mode file", bottom-up
# shellcheck disable=SC2046  # pkg-config's flags are words
cc -O2 -o pixman_flatten "$companions/pixman_flatten.c" $(pkg-config --cflags --libs pixman-1) ||
    fail "cannot compile the pixman program"

modes=() pngs=() pil_layers=() pixman_layers=()
for line in "${stack[@]}"; do
    mode=${line%% *} file=${line#* }
    modes+=("$mode")
    pngs+=("$file")
    pil_layers+=("$mode:$file")
    pixman_layers+=("$mode:${file%.png}.rgba")
done

# Each composer's own uncompressed picture files, for the runs without a codec.
for file in "${pngs[@]}" "${pngs[@]/#/tiny/}"; do
    vips copy "$file" "${file%.png}.v"
    "$convert" "$file" "${file%.png}.im.mpc"
    gm convert "$file" "${file%.png}.gm.mpc"
done

# vips: one composite of all layers, a mode per join (its VipsBlendMode numbers).
vips_modes() {
    local mode numbers=()
    for mode in "${modes[@]:1}"; do
        case $mode in
        normal) numbers+=(2) ;;
        multiply) numbers+=(14) ;;
        screen) numbers+=(15) ;;
        overlay) numbers+=(16) ;;
        esac
    done
    echo "${numbers[*]}"
}
magick_op() {
    case $1 in
    normal) echo Over ;; multiply) echo Multiply ;; screen) echo Screen ;; overlay) echo Overlay ;;
    esac
}
# ImageMagick: successive two-picture composites; its -flatten would apply one mode to all.
im_arguments() { # SUFFIX of the layer files, [FOLDER/]
    local i
    echo "${2:-}${pngs[0]%.png}$1"
    for ((i = 1; i < ${#pngs[@]}; i++)); do
        echo "${2:-}${pngs[i]%.png}$1" -compose "$(magick_op "${modes[i]}")" -composite
    done
}
# GraphicsMagick: -flatten composes each picture with the -compose it was read with.
gm_arguments() { # SUFFIX, [FOLDER/]
    local i
    for ((i = 0; i < ${#pngs[@]}; i++)); do
        echo -compose "$(magick_op "${modes[i]}")" "${2:-}${pngs[i]%.png}$1"
    done
    echo -flatten
}
mapfile -t im_png < <(im_arguments .png | tr ' ' '\n')
mapfile -t im_raw < <(im_arguments .im.mpc | tr ' ' '\n')
mapfile -t gm_png < <(gm_arguments .png | tr ' ' '\n')
mapfile -t gm_raw < <(gm_arguments .gm.mpc | tr ' ' '\n')
mapfile -t im_tiny < <(im_arguments .im.mpc tiny/ | tr ' ' '\n')
mapfile -t gm_tiny < <(gm_arguments .gm.mpc tiny/ | tr ' ' '\n')
vips_png=$(printf '%s ' "${pngs[@]}")
vips_raw=$(printf '%s ' "${pngs[@]/%.png/.v}")
vips_tiny=$(printf 'tiny/%s ' "${pngs[@]/%.png/.v}")
vips_ops=$(vips_modes)

# --- Timing -----------------------------------------------------------------------------------

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Median wall time in milliseconds of $repeat runs of a command.
wall_ms() {
    local times=() start end run
    for ((run = 0; run < repeat; run++)); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>stderr.txt || fail "this command failed: $*
$(head -5 stderr.txt)"
        end=$(date +%s%N)
        times+=("$(((end - start) / 1000))")
    done
    awk -v us="$(median "${times[@]}")" 'BEGIN { printf "%.3f", us / 1000 }'
}

# Sets whole[ID] and cpu[ID]: the median wall time and the median processor time (user and
# system, all threads) in milliseconds of $repeat runs of a command. On a busy machine the
# processor time moves less than the wall time.
TIMEFORMAT='%3R %3U %3S'
time_whole() { # ID COMMAND...
    local id=$1 walls=() cpus=() run real user system
    shift
    for ((run = 0; run < repeat; run++)); do
        { time "$@" >/dev/null 2>stderr.txt; } 2>timing.txt || fail "this command failed: $*
$(head -5 stderr.txt)"
        read -r real user system <timing.txt
        walls+=("$real") cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
    done
    whole[$id]=$(awk -v s="$(median "${walls[@]}")" 'BEGIN { printf "%.3f", s * 1000 }')
    cpu[$id]=$(awk -v s="$(median "${cpus[@]}")" 'BEGIN { printf "%.3f", s * 1000 }')
}

# A JSON field of a {"median_ms": M, "runs": N, "threads": T} line.
json_field() { "$python" -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }

# "MS THREADS": the median of the in-process medians of $repeat runs of a command printing that
# JSON, and the thread count the command reported.
inprocess_ms() {
    local times=() run line
    for ((run = 0; run < repeat; run++)); do
        line=$("$@" 2>stderr.txt | tail -1) || fail "this command failed: $*
$(head -5 stderr.txt)"
        times+=("$(json_field "$line" median_ms)")
    done
    awk -v ms="$(median "${times[@]}")" -v t="$(json_field "$line" threads)" 'BEGIN { printf "%.3f %s", ms, t }'
}

declare -A label whole cpu alone how count diff group
rows=()
add_row() { # ID LABEL THREADS HOW: a row of the group of ours-THREADS
    rows+=("$1")
    label[$1]=$2 count[$1]=$3 how[$1]=$4 whole[$1]=- cpu[$1]=- alone[$1]=- diff[$1]=- group[$1]=ours-$3
}
compare_with_ours() { diff[$1]=$("$python" "$companions/compare.py" ours-1.ppm "$2"); }

time_ours() { # THREADS
    local t=$1 id=ours-$1 result reported
    add_row "$id" "Quillmoor paint" "$t" "in-process"
    time_whole "$id" "$render" paint stack.lyr "$id.ppm" --threads "$t"
    result=$(inprocess_ms "$render" paint stack.lyr "$id.ppm" --threads "$t" --repeat "$runs")
    alone[$id]=${result% *} reported=${result#* }
    # The tool says how many threads it composed with; a differing count is shown as such.
    [[ $reported == "$t" ]] || count[$id]="$t (ran $reported)"
    if [[ $t -eq 1 ]]; then diff[$id]=reference; else compare_with_ours "$id" "$id.ppm"; fi
}

# "~0" when the difference drowns in the noise of the machine.
difference_ms() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d > 0) printf "%.3f", d; else print "~0" }'; }

# Their composition: the command on raw pixel files, less the same command on the 16 x 16 stack.
time_command_line_peers() { # THREADS
    local t=$1 raw tiny
    add_row "vips-$t" "libvips $(vips --version | sed 's/^vips-//')" "$t" "raw .v, start-up off"
    export VIPS_CONCURRENCY=$t
    time_whole "vips-$t" vips composite "$vips_png" "vips-$t.ppm" "$vips_ops"
    raw=$(wall_ms vips composite "$vips_raw" "vips-$t.v" "$vips_ops")
    tiny=$(wall_ms vips composite "$vips_tiny" "tiny/vips-$t.v" "$vips_ops")
    alone[vips-$t]=$(difference_ms "$raw" "$tiny")
    unset VIPS_CONCURRENCY
    compare_with_ours "vips-$t" "vips-$t.ppm"

    add_row "im-$t" "ImageMagick $("$convert" -version | sed -n '1s/^Version: ImageMagick \([^ ]*\).*/\1/p')" \
        "$t" "raw .mpc, start-up off"
    export MAGICK_THREAD_LIMIT=$t
    time_whole "im-$t" "$convert" "${im_png[@]}" "im-$t.ppm"
    raw=$(wall_ms "$convert" "${im_raw[@]}" "im-$t.mpc")
    tiny=$(wall_ms "$convert" "${im_tiny[@]}" "tiny/im-$t.mpc")
    alone[im-$t]=$(difference_ms "$raw" "$tiny")
    unset MAGICK_THREAD_LIMIT
    compare_with_ours "im-$t" "im-$t.ppm"

    add_row "gm-$t" "GraphicsMagick $(gm version | sed -n '1s/^GraphicsMagick \([^ ]*\).*/\1/p')" \
        "$t" "raw .mpc, start-up off"
    export OMP_NUM_THREADS=$t
    time_whole "gm-$t" gm convert "${gm_png[@]}" "gm-$t.ppm"
    raw=$(wall_ms gm convert "${gm_raw[@]}" "gm-$t.mpc")
    tiny=$(wall_ms gm convert "${gm_tiny[@]}" "tiny/gm-$t.mpc")
    alone[gm-$t]=$(difference_ms "$raw" "$tiny")
    unset OMP_NUM_THREADS
    compare_with_ours "gm-$t" "gm-$t.ppm"
}

time_single_threaded_peers() {
    local result
    add_row pil "PIL $("$python" -c 'import PIL; print(PIL.__version__)')" 1 "in-process"
    time_whole "pil" "$python" "$companions/pil_flatten.py" pil.ppm "${pil_layers[@]}"
    result=$(inprocess_ms "$python" "$companions/pil_flatten.py" --runs "$runs" pil.ppm "${pil_layers[@]}")
    alone[pil]=${result% *}
    compare_with_ours pil pil.ppm

    add_row pixman "pixman $(pkg-config --modversion pixman-1)" 1 "in-process"
    result=$(inprocess_ms ./pixman_flatten "$width" "$height" "$runs" pixman.ppm "${pixman_layers[@]}")
    alone[pixman]=${result% *}
    compare_with_ours pixman pixman.ppm
}

echo "Timing (whole process: median of $repeat runs; in-process: median of $repeat medians of" \
    "$runs compositions)..."
time_ours 1
time_command_line_peers 1
time_single_threaded_peers
if [[ $threads -ne 1 ]]; then
    time_ours "$threads"
    time_command_line_peers "$threads"
fi
add_row ours-flatten "Quillmoor flatten" default "-"
time_whole "ours-flatten" "$render" flatten stack.lyr ours-flatten.ppm
compare_with_ours ours-flatten ours-flatten.ppm

# --- Saving -----------------------------------------------------------------------------------

# The same layers written as PNG, each writer at its default level. Ours: converting our stack to
# a layers file of PNG blocks and to OpenRaster, less reading it (info); the peers: each layer
# from their own raw file into a PNG, less the same on the 16 x 16 stack (start-up).
declare -A save_ms save_label save_count
save_rows=()
save_row() { save_rows+=("$1"); save_label[$1]=$2 save_count[$1]=$3; }

vips_save_all() { # FOLDER/
    local file
    for file in "${pngs[@]}"; do vips pngsave "$1${file%.png}.v" "$1${file%.png}-vips.png"; done
}
im_save_all() { # FOLDER/
    local file
    for file in "${pngs[@]}"; do "$convert" "$1${file%.png}.im.mpc" "$1${file%.png}-im.png"; done
}

time_saving() { # THREADS
    local t=$1 read_ms written tiny result
    read_ms=$(wall_ms "$render" info stack.lyr --threads "$t")
    save_row "ours-lyr-$t" "Quillmoor .lyr (PNG)" "$t"
    written=$(wall_ms "$render" convert stack.lyr saved.lyr --threads "$t")
    save_ms[ours-lyr-$t]=$(difference_ms "$written" "$read_ms")
    save_row "ours-ora-$t" "Quillmoor .ora" "$t"
    written=$(wall_ms "$render" convert stack.lyr saved.ora --threads "$t")
    save_ms[ours-ora-$t]=$(difference_ms "$written" "$read_ms")

    save_row "vips-$t" "libvips pngsave" "$t"
    export VIPS_CONCURRENCY=$t
    written=$(wall_ms vips_save_all "")
    tiny=$(wall_ms vips_save_all tiny/)
    save_ms[vips-$t]=$(difference_ms "$written" "$tiny")
    unset VIPS_CONCURRENCY

    save_row "im-$t" "ImageMagick PNG" "$t"
    export MAGICK_THREAD_LIMIT=$t
    written=$(wall_ms im_save_all "")
    tiny=$(wall_ms im_save_all tiny/)
    save_ms[im-$t]=$(difference_ms "$written" "$tiny")
    unset MAGICK_THREAD_LIMIT

    if [[ $t -eq 1 ]]; then
        save_row pil "PIL PNG (in-process)" 1
        mkdir -p pil-saved
        result=$(inprocess_ms "$python" "$companions/pil_save.py" --runs "$runs" pil-saved "${pngs[@]}")
        save_ms[pil]=${result% *}
    fi
}

echo "Timing the saving of the layers..."
time_saving 1
[[ $threads -ne 1 ]] && time_saving "$threads"

# --- The table --------------------------------------------------------------------------------

number='^[0-9.]+$'
ratio() { # PEER_MS OURS_MS
    [[ $1 =~ $number && $2 =~ $number ]] || { echo -; return; }
    awk -v p="$1" -v o="$2" 'BEGIN { if (o > 0) printf "%.2f", p / o; else print "-" }'
}
# Three significant figures or whole milliseconds, whichever is longer.
milliseconds() {
    [[ $1 =~ $number ]] || { echo "$1"; return; }
    awk -v ms="$1" 'BEGIN { printf(ms >= 100 ? "%.0f" : ms >= 10 ? "%.1f" : "%.2f", ms) }'
}

echo
echo "Flattening 8 layers of $width x $height on $cores cores, in milliseconds: the whole command"
echo "(wall and processor time) and the composition alone; x ours = peer / ours at the same thread"
echo "count (above 1: we are faster). Difference from our picture: mean and largest channel"
echo "difference (0-255) and the share of channel values more than 3 apart."
format='%-22s %-9s %8s %8s %7s %8s %7s  %-22s %s\n'
for id in "${rows[@]}"; do
    reference=${group[$id]}
    if [[ $id == "$reference" || $id == ours-flatten ]]; then
        echo
        # shellcheck disable=SC2059  # the format is ours
        printf "$format" composer threads "whole ms" "cpu ms" "x ours" "comp. ms" "x ours" "comp. measured" \
            "difference (mean max %>3)"
    fi
    x_whole=- x_alone=-
    if [[ $id != ours-* ]]; then
        x_whole=$(ratio "${whole[$id]}" "${whole[$reference]}")
        x_alone=$(ratio "${alone[$id]}" "${alone[$reference]}")
    fi
    # shellcheck disable=SC2059
    printf "$format" "${label[$id]}" "${count[$id]}" "$(milliseconds "${whole[$id]}")" \
        "$(milliseconds "${cpu[$id]}")" "$x_whole" \
        "$(milliseconds "${alone[$id]}")" "$x_alone" "${how[$id]}" "${diff[$id]}"
done
echo
echo "Saving the 8 layers as PNG, in milliseconds (x .lyr / x .ora = peer / ours at the same thread"
echo "count; above 1: we are faster). Ours: convert to the format less reading the stack (info);"
echo "the peers: one command per layer from their raw files less the same on the 16 x 16 stack."
for id in "${save_rows[@]}"; do
    ours_lyr=ours-lyr-${save_count[$id]} ours_ora=ours-ora-${save_count[$id]}
    x_lyr=- x_ora=-
    if [[ $id != ours-* ]]; then
        x_lyr=$(ratio "${save_ms[$id]}" "${save_ms[$ours_lyr]}")
        x_ora=$(ratio "${save_ms[$id]}" "${save_ms[$ours_ora]}")
    fi
    printf '%-24s %-8s %9s %7s %7s\n' "${save_label[$id]}" "${save_count[$id]}" \
        "$(milliseconds "${save_ms[$id]}")" "$x_lyr" "$x_ora"
done
echo
echo "Quillmoor flatten: the merge path of \"Save merged layers\", on the tool's default thread count"
echo "(one per core). pixman has no command of its own, so only its composition is timed. For the"
echo "command-line tools, the composition is their command on their own raw picture files less the same"
echo "command on a 16 x 16 stack: the reading and writing of raw pixels still count."
