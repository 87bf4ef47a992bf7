#!/usr/bin/env bash
# Sets up what is missing, builds an optimised Quillmoor and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMOOR_TESTS=OFF -DQUILLMOOR_BENCH=OFF
cmake --build build-release
exec ./build-release/src/app/quillmoor "$@"
