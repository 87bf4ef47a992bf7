#!/usr/bin/env bash
# Sets up what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test, then runs every test again in a Release build without sanitizers (whose allocator
# and optimiser show faults the sanitized build hides, such as bytes never written). Exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --tests
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMOOR_SANITIZE=ON
cmake --build build-test
desktop-file-validate data/quillmoor.desktop

# Fuzz the file readers and picture loading for a bounded time each: libFuzzer with both
# sanitizers in a clang build of just the readers' libraries and the targets. A crash, an input running past 25 s or a process
# above 2.5 GB fails the run; inputs found on earlier runs stay in build-fuzz/NAME-corpus.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILLMOOR_SANITIZE=ON -DQUILLMOOR_FUZZ=ON -DQUILLMOOR_BENCH=OFF
cmake --build build-fuzz --target layers_fuzz layers_fuzz_seeds ora_fuzz ora_fuzz_seeds picture_fuzz \
  picture_fuzz_seeds

# fuzz NAME SECONDS [LIBFUZZER OPTIONS...]: runs build-fuzz/tests/fuzz/NAME_fuzz on fresh seeds.
fuzz() {
  local name=$1 seconds=$2
  shift 2
  rm -rf "build-fuzz/$name-seeds"
  "build-fuzz/tests/fuzz/${name}_fuzz_seeds" "build-fuzz/$name-seeds"
  mkdir -p "build-fuzz/$name-corpus"
  if ! "build-fuzz/tests/fuzz/${name}_fuzz" -rss_limit_mb=2560 -timeout=25 -max_total_time="$seconds" "$@" \
    -artifact_prefix="build-fuzz/$name-" "build-fuzz/$name-corpus" "build-fuzz/$name-seeds" \
    >"build-fuzz/$name-fuzz.log" 2>&1; then
    tail -n 60 "build-fuzz/$name-fuzz.log"
    echo "The $name fuzzer failed; the input is in build-fuzz/ ($name-crash-*, $name-timeout-*, $name-oom-*)" >&2
    exit 1
  fi
  echo "$name reader fuzzed: $(grep -E "^Done [0-9]+ runs" "build-fuzz/$name-fuzz.log")"
}
fuzz layers 60 -dict=tests/fuzz/layers.dict
fuzz ora 45
fuzz picture 30

export QT_QPA_PLATFORM=offscreen

# The whole suite in a Release build first; its failure fails the run once the sanitized suite
# has also run.
cmake -S . -B build-release-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMOOR_BENCH=OFF
cmake --build build-release-test
release_failed=0
if ! ctest --test-dir build-release-test --output-on-failure -j "$(nproc)"; then
  release_failed=1
  echo "Tests failed in the Release build (build-release-test); see above." >&2
fi

# The whole suite with the sanitizers last, so that its summary closes the output.
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
sanitized_failed=0
ctest --test-dir build-test --output-on-failure -j "$(nproc)" || sanitized_failed=1
exit $((release_failed || sanitized_failed))
