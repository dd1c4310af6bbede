#!/usr/bin/env bash
# Sets up the machine, builds Marrowind in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
cmake --build build-release --target Marrowind_Standalone -j"$(nproc)"
exec "$(find build-release -type f -name Marrowind -path '*Standalone*' -perm -u+x | head -n 1)" "$@"
