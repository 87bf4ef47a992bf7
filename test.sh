#!/usr/bin/env bash
# Sets up what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --tests
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMOOR_SANITIZE=ON
cmake --build build-test

# Fuzz the layers file reader for a bounded time: libFuzzer with both sanitizers in a clang build
# of just the reader's library and the target. A crash, an input running past 25 s or a process
# above 2.5 GB fails the run; inputs found on earlier runs stay in build-fuzz/corpus.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILLMOOR_SANITIZE=ON -DQUILLMOOR_FUZZ=ON -DQUILLMOOR_BENCH=OFF
cmake --build build-fuzz --target layers_fuzz layers_fuzz_seeds
rm -rf build-fuzz/seeds
build-fuzz/tests/fuzz/layers_fuzz_seeds build-fuzz/seeds
mkdir -p build-fuzz/corpus
if ! build-fuzz/tests/fuzz/layers_fuzz -rss_limit_mb=2560 -timeout=25 -max_total_time=60 \
  -dict=tests/fuzz/layers.dict -artifact_prefix=build-fuzz/ build-fuzz/corpus build-fuzz/seeds \
  >build-fuzz/fuzz.log 2>&1; then
  tail -n 60 build-fuzz/fuzz.log
  echo "The layers file fuzzer failed; the input is in build-fuzz/ (crash-*, timeout-*, oom-*)" >&2
  exit 1
fi
grep -E "^Done [0-9]+ runs" build-fuzz/fuzz.log

# The whole suite last, so that its summary closes the output.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
