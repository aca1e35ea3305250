#!/usr/bin/env bash
# Installs what is missing, builds Skorvane and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/app -j "$(nproc)"
exec build/app/src/skorvane
