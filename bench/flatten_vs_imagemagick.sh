#!/usr/bin/env bash
# Whole-process times of quillmoor-render on the benchmark's 8-layer 4K stack next to ImageMagick
# flattening the same layers from PPM/PAM files, in the same run, rounds interleaved.
#
#   QUILLMOOR_BENCH_STACK_DIR=/tmp/stack build-release/bench/quillmoor_bench \
#       --benchmark_filter=LayersFileOpenPng/1   # leaves stack.lyr, l0.ppm ... l7.pam there
#   bench/flatten_vs_imagemagick.sh /tmp/stack build-release/tools/render/quillmoor-render [ROUNDS]
#
# "info" reads the whole file and prints its settings: its time is about the load's. ImageMagick
# (Debian's imagemagick package) is not a dependency of the project; install it by hand to compare.
set -euo pipefail
folder=$1
render=$(realpath "$2")
rounds=${3:-5}
convert=${CONVERT:-/usr/bin/convert}
cd "$folder"

# COMMAND...: "wall cpu" seconds of one run (cpu: user and system time of all its threads).
seconds() {
  /usr/bin/time -f "%e %U %S" -o "$timing" "$@" >/dev/null
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$timing"
}

imagemagick=("$convert" l0.ppm
  l1.ppm -compose Multiply -composite l2.pam -compose Screen -composite
  l3.ppm -compose Overlay -composite l4.pam -compose Over -composite
  l5.ppm -compose Multiply -composite l6.pam -compose Screen -composite
  l7.pam -compose Over -composite out-im.ppm)

timing=$(mktemp)
trap 'rm -f "$timing"' EXIT
declare -A wall cpu
for ((round = 0; round < rounds; ++round)); do
  for key in info ppm bmp im; do
    case $key in
      info) read -r w c < <(seconds "$render" info stack.lyr) ;;
      ppm) read -r w c < <(seconds "$render" flatten stack.lyr out.ppm) ;;
      bmp) read -r w c < <(seconds "$render" flatten stack.lyr out.bmp) ;;
      im) read -r w c < <(seconds "${imagemagick[@]}") ;;
    esac
    wall[$key]+="$w "
    cpu[$key]+="$c "
  done
done
# Median and best of the wall times, median of the processor times.
stats() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "median %s best %s", v[int((NR + 1) / 2)], v[1] }'; }
for key in info ppm bmp im; do
  case $key in
    info) name="quillmoor-render info" ;; ppm) name="quillmoor-render flatten .ppm" ;;
    bmp) name="quillmoor-render flatten .bmp" ;; im) name="ImageMagick flatten .ppm" ;;
  esac
  printf '%-30s wall s: %s; cpu s: %s (runs: %s)\n' "$name" "$(stats "${wall[$key]}")" \
    "$(stats "${cpu[$key]}" | cut -d' ' -f1-2)" "${wall[$key]}"
done
