#!/usr/bin/env bash
# Builds the fuzz targets with clang (address and undefined-behaviour
# sanitizers) and runs each for a minute on a copy of its generated seed
# corpus. Fails on the first crash, leak, sanitizer report or timeout.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh fuzz
seconds=${FUZZ_SECONDS:-60}
workers=${FUZZ_WORKERS:-1}

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
      -DKELVORA_SANITIZE=ON -DKELVORA_FUZZ=ON -DKELVORA_BENCHMARKS=OFF \
      -DKELVORA_WERROR="${KELVORA_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target module_fuzz data_file_fuzz fuzz_seeds

fuzz=$PWD/build-fuzz/tests/fuzz
run() {
  local target=$1 max_len=$2
  local corpus=$fuzz/corpus/$target
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "$fuzz/seeds/${target%_fuzz}"/* "$corpus"/
  echo "== $target: $seconds s"
  local parallel=()
  ((workers > 1)) && parallel=(-jobs="$workers" -workers="$workers")
  (cd "$fuzz" && ASAN_OPTIONS=detect_leaks=1 ./"$target" -max_total_time="$seconds" \
      -max_len="$max_len" -timeout=30 "${parallel[@]}" -print_final_stats=1 \
      -artifact_prefix="$fuzz/$target-" "$corpus")
}
run module_fuzz 20000
run data_file_fuzz 200000
