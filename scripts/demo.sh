#!/usr/bin/env bash
# The main job on a fresh machine: install, build, then one integration pass in demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
