#!/usr/bin/env bash
# Installs what is needed, builds, starts a Firebird server and runs every test, then the
# unit, Oracle and database tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

state=$(mktemp -d /tmp/velquor-tests.XXXXXX)
chmod 0755 "$state"
trap 'bash scripts/firebird-server.sh stop "$state"' EXIT
bash scripts/firebird-server.sh start "$state"
export VELQUOR_FB_DIR="$state/db"
export VELQUOR_FB_SYSDBA_PASSWORD=${VELQUOR_FB_SYSDBA_PASSWORD:-masterkey}
export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8

(cd build && ctest --output-on-failure -j2 --timeout 600)

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELQUOR_SANITIZE=ON -DVELQUOR_GUI=OFF
cmake --build build-sanitize -j"$(nproc)"
# The Firebird client library is not ours and keeps caches for the life of the process.
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/../scripts/lsan.supp" \
  ctest --output-on-failure -j2 --timeout 900)
