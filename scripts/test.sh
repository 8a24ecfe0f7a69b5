#!/usr/bin/env bash
# Builds everything and runs every test, in the normal configuration and with
# the address and undefined-behaviour sanitizers. KELVORA_WERROR=ON (as CI
# sets it) makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh test
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_TESTS=ON -DKELVORA_BENCHMARKS=ON \
      -DKELVORA_WERROR="${KELVORA_WERROR:-OFF}" >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
      -DKELVORA_SANITIZE=ON -DKELVORA_TESTS=ON -DKELVORA_BENCHMARKS=OFF \
      -DKELVORA_WERROR="${KELVORA_WERROR:-OFF}" >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan_suppressions.txt:print_suppressions=0 \
  ctest --test-dir build-sanitize -j"$jobs" --output-on-failure
