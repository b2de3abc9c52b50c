#!/usr/bin/env bash
# Installs what is needed, builds, tests the Debian packages, starts a Firebird server and runs
# every test (some of them against a Firebird 4 server as well); then the same tests (but the
# window's and the Firebird 4 variants) once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the service tests under ThreadSanitizer; last, the build, the
# tests and the package test on Debian 13, in a root of its own (scripts/debian13-tests.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# Some tests run as other users, who must reach the tree: from a clone they cannot reach (in
# root's home), the run goes on in a copy of it that they can.
tree=$(bash scripts/reachable-tree.sh)
if [ "$tree" != "$PWD" ]; then exec bash "$tree/scripts/test.sh" "$@"; fi
bash scripts/install-deps.sh
# A Debian 13 root with a Firebird 4.0 server, for the Firebird 4 variants of the tests (label
# firebird4): made once, a few minutes, and kept for later runs.
fb4_root=${VELQUOR_FB4_ROOT:-/var/cache/velquor/firebird4-root}
bash scripts/firebird4-root.sh "$fb4_root"
bash scripts/build.sh
# The Debian packages: built with debhelper, lintian, the unit's exposure, and the service under a
# real systemd in a container: install, /CHECK, passes, a stop during a pass, upgrade, remove, purge.
bash scripts/package-test.sh

# A short, fixed-length fuzzing run of the settings reader and writer.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DVELQUOR_GUI=OFF \
  -DVELQUOR_FUZZ=ON -DVELQUOR_SANITIZE=ON >/dev/null
cmake --build build-fuzz --target profile_file_fuzz -j"$(nproc)"
mkdir -p build-fuzz/corpus
if ! build-fuzz/bin/profile_file_fuzz -max_total_time=30 -seed=1 build-fuzz/corpus \
    >build-fuzz/fuzz.log 2>&1; then
  tail -n 40 build-fuzz/fuzz.log
  exit 1
fi
echo "fuzzing the settings file: $(grep -c . build-fuzz/fuzz.log) lines of log, no failure"

state=$(mktemp -d /tmp/velquor-tests.XXXXXX)
chmod 0755 "$state"
trap 'bash scripts/firebird-server.sh stop "$state"' EXIT
bash scripts/firebird-server.sh start "$state"
export VELQUOR_FB_DIR="$state/db"
export VELQUOR_FB_SYSDBA_PASSWORD=${VELQUOR_FB_SYSDBA_PASSWORD:-masterkey}
export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELQUOR_SANITIZE=ON -DVELQUOR_GUI=OFF >/dev/null
cmake --build build-sanitize -j"$(nproc)"

(cd build && VELQUOR_FB4_ROOT=$fb4_root ctest --output-on-failure -j2 --timeout 600)
# Every test with leak detection: the programs and the tests shut the Firebird client down and
# look for leaks before they exit, while no thread of the client is on its way out. The thread
# the client keeps until exit holds thread-local data of the loaded library that LeakSanitizer's
# tracer crashes on, so thread-local storage is not scanned (use_tls=0). The list of the leaks
# suppressed is not printed: the programs' standard error is what their tests read. The Firebird 4
# variants ran above: once is enough for the time they take. So did the crash-point tests (label
# crash): hundreds of passes each, which the sanitizers would make several times slower, for code
# the other tests cover under them.
(cd build-sanitize && LSAN_OPTIONS=suppressions="$PWD/../scripts/lsan.supp":use_tls=0:print_suppressions=0 \
  ctest --output-on-failure -j2 --timeout 900 -LE 'firebird4|crash')

# The service framework's threads under ThreadSanitizer.
CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELQUOR_GUI=OFF -DVELQUOR_TSAN=ON >/dev/null
cmake --build build-tsan -j"$(nproc)" --target service_framework_tests service_schedule_tests service_program_tests \
  service_pass_status_text_tests service_unit_environment_tests service_pass_progress_tests free_space_check_tests
(cd build-tsan && ctest --output-on-failure -j2 --timeout 900 -L service -LE 'firebird4|crash')

# The same build, the tests and the package test once more on Debian 13 (GCC 14, Qt 6.8,
# systemd 257, Firebird 4's client and embedded engine beside Firebird 3's server), in a Debian 13
# root of its own that the project's install-deps.sh sets up: made once (a few minutes) in
# /var/cache/velquor and kept for later runs. On a Debian 13 machine that is what ran above.
. /etc/os-release
if [ "${VERSION_CODENAME:-}" = trixie ]; then
  echo "test: this machine is Debian 13: its run above is the Debian 13 run"
else
  bash scripts/debian13-tests.sh
fi
