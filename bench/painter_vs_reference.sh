#!/usr/bin/env bash
# Times our painter composing the 8-layer 3840 x 2160 stack beside the hand-written AVX2
# reference (ref_stack) doing the same composition, in one run, rounds alternating, on 1 and on 2
# threads, and prints each ratio ours / reference (below 1 means we are faster).
#
# usage: bench/painter_vs_reference.sh [REFERENCE_DIR] [QUILLMOOR_RENDER]
#   REFERENCE_DIR     the reference's sources: gen.cpp, ref_stack.cpp, kernels.hpp
#                     (default: $PAINTER_REFERENCE, else ../shared/perf beside this checkout)
#   QUILLMOOR_RENDER  our quillmoor-render (default: $QUILLMOOR_RENDER, else
#                     build/tools/render/quillmoor-render of this checkout)
# Environment:
#   REFERENCE_ROUNDS  rounds of (reference, ours at 1 thread, ours at 2 threads) (default 5)
#   REFERENCE_RUNS    timed compositions per program and round, after a warm-up (default 11)
#   REFERENCE_KEEP=1  keep the work folder (its name is printed)
# The work folder goes into $TMPDIR (default /tmp) and takes about 700 MB.
#
# Each round gives each side's median and shortest run; the table shows the median over the rounds
# of both. On a shared machine the shortest runs move least with the load. Our 2-thread picture
# must equal our 1-thread picture byte for byte; whether it equals the reference's is shown too
# (the reference's rounding is its own, but for these four operations it is ours).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
reference=${1:-${PAINTER_REFERENCE:-$(dirname "$root")/shared/perf}}
render=${2:-${QUILLMOOR_RENDER:-$root/build/tools/render/quillmoor-render}}
rounds=${REFERENCE_ROUNDS:-5}
runs=${REFERENCE_RUNS:-11}
python=python3

fail() {
    echo "painter_vs_reference.sh: $*" >&2
    exit 1
}

[[ $rounds =~ ^[1-9][0-9]*$ ]] || fail "REFERENCE_ROUNDS must be a positive whole number, not \"$rounds\""
[[ $runs =~ ^[1-9][0-9]*$ ]] || fail "REFERENCE_RUNS must be a positive whole number, not \"$runs\""
for file in gen.cpp ref_stack.cpp kernels.hpp; do
    [[ -f $reference/$file ]] || fail "no $file in $reference; pass the reference's folder as the first argument"
done
[[ -x $render ]] || fail "no quillmoor-render at $render; build it first (target quillmoor-render) or pass its path"
render=$(realpath "$render")
reference=$(realpath "$reference")

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-reference.XXXXXX")
cleanup() {
    if [[ ${REFERENCE_KEEP:-0} == 1 ]]; then echo "Work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cd "$work"

echo "Building the reference and its data set in $work..."
g++ -O3 -march=native -std=c++20 -pthread "$reference/ref_stack.cpp" -o ref_stack || fail "cannot build ref_stack"
g++ -O2 -std=c++20 "$reference/gen.cpp" -o gen || fail "cannot build gen"
mkdir data
./gen data
"$python" "$here/peers/reference_stack.py" data stack.ora
"$render" convert stack.ora stack.lyr || fail "quillmoor-render cannot convert the reference's stack"

# "MEDIAN MIN" of our paint at THREADS threads.
ours() {
    "$render" paint stack.lyr "ours-$1.ppm" --threads "$1" --repeat "$runs" | tail -1 |
        "$python" -c 'import json, sys; d = json.loads(sys.stdin.read()); print(d["median_ms"], d["min_ms"])'
}

declare -A ref_median ref_min our_median our_min
for ((round = 1; round <= rounds; round++)); do
    while read -r _ threads _ median _ _ shortest _; do
        t=${threads#T=}
        ref_median[$t]+="$median " ref_min[$t]+="$shortest "
    done < <(./ref_stack data ref.ppm "$runs")
    for t in 1 2; do
        read -r median shortest < <(ours "$t")
        our_median[$t]+="$median " our_min[$t]+="$shortest "
    done
    echo "round $round of $rounds done"
done

median() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo
printf '%-8s %14s %14s %9s %14s %14s %9s\n' threads "ref median ms" "ours median ms" ratio \
    "ref min ms" "ours min ms" ratio
for t in 1 2; do
    rm_=$(median "${ref_median[$t]}") om=$(median "${our_median[$t]}")
    rs=$(median "${ref_min[$t]}") os=$(median "${our_min[$t]}")
    printf '%-8s %14s %14s %9s %14s %14s %9s\n' "$t" "$rm_" "$om" "$(ratio "$om" "$rm_")" "$rs" "$os" "$(ratio "$os" "$rs")"
done
echo
if cmp -s ours-1.ppm ours-2.ppm; then echo "2-thread picture: identical to the 1-thread picture"; else
    echo "2-thread picture: DIFFERS from the 1-thread picture"
    exit 1
fi
if cmp -s ours-1.ppm ref.ppm; then echo "reference's picture: identical"; else echo "reference's picture: differs"; fi
