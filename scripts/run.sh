#!/usr/bin/env bash
# Builds kelvora, its assets and the capture runner and starts kelvora in the
# folder that holds its generated assets. It installs and configures without
# the test and benchmark libraries; scripts/test.sh builds in the same folder
# with the same flags, so one after the other rebuilds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_TESTS=OFF -DKELVORA_BENCHMARKS=OFF \
      -DKELVORA_WERROR="${KELVORA_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)" --target kelvora kelvora_assets capture_runner
cd build/assets
exec ../src/host/kelvora
