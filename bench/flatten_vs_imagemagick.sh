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
render=$2
rounds=${3:-5}
convert=${CONVERT:-/usr/bin/convert}
cd "$folder"

seconds() { # COMMAND...: wall time of one run in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk "BEGIN { printf \"%.3f\", $end - $start }"
}

imagemagick() {
  "$convert" l0.ppm \
    l1.ppm -compose Multiply -composite l2.pam -compose Screen -composite \
    l3.ppm -compose Overlay -composite l4.pam -compose Over -composite \
    l5.ppm -compose Multiply -composite l6.pam -compose Screen -composite \
    l7.pam -compose Over -composite out-im.ppm
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A times
for ((round = 0; round < rounds; ++round)); do
  times[info]+="$(seconds "$render" info stack.lyr) "
  times[ppm]+="$(seconds "$render" flatten stack.lyr out.ppm) "
  times[bmp]+="$(seconds "$render" flatten stack.lyr out.bmp) "
  times[im]+="$(seconds imagemagick) "
done
for key in info ppm bmp im; do
  printf '%-28s median %s s of %d runs: %s\n' \
    "$(case $key in info) echo "quillmoor-render info" ;; ppm) echo "quillmoor-render flatten .ppm" ;;
       bmp) echo "quillmoor-render flatten .bmp" ;; im) echo "ImageMagick to .ppm" ;; esac)" \
    "$(tr ' ' '\n' <<<"${times[$key]}" | grep . | median)" "$rounds" "${times[$key]}"
done
