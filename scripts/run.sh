#!/usr/bin/env bash
# Builds kelvora and starts it in the folder that holds its generated assets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target kelvora kelvora_assets
cd build/assets
exec ../src/host/kelvora
