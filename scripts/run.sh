#!/usr/bin/env bash
# Builds kelvora, its assets and the capture runner (in the same folder and
# configuration as scripts/test.sh, so one after the other rebuilds nothing)
# and starts kelvora in the folder that holds its generated assets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKELVORA_WERROR="${KELVORA_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)" --target kelvora kelvora_assets capture_runner
cd build/assets
exec ../src/host/kelvora
