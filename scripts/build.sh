#!/usr/bin/env bash
# Configures and builds into build/ (the programs land in build/bin/).
#   build.sh                  builds everything
#   build.sh TARGET...        builds only the named CMake targets (Velquor, Velquorpanel, a test)
# Arguments are build targets, never cmake options: configure by hand for other options.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
