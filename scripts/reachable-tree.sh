#!/usr/bin/env bash
# Prints a folder holding this tree that the tests' other users (firebird, velquor, nobody) can
# reach: the tree itself, or, when they cannot reach it (a clone in root's home, mode 0700), a
# copy of it under /var/cache/velquor/trees, refreshed from the tree at each call. The copy's
# builds (build/, build-*/) are kept, so a later run rebuilds only what changed. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
if setpriv --reuid=nobody --regid=nogroup --clear-groups test -r "$tree/CMakeLists.txt" 2>/dev/null; then
  echo "$tree"
  exit 0
fi
copies=/var/cache/velquor/trees
copy=$copies/$(printf '%s' "$tree" | sha256sum | cut -c1-16)
echo "reachable-tree: the tests' other users cannot reach $tree; it is copied to $copy" >&2
install -d -m 0755 /var/cache/velquor "$copies" "$copy"
find "$copy" -mindepth 1 -maxdepth 1 ! -name build ! -name 'build-*' -exec rm -rf {} +
# The sources keep their times: what did not change is not built again.
tar -C "$tree" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./demo -cf - . |
  tar -C "$copy" -xf -
echo "$copy"
