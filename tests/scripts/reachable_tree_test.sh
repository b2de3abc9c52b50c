#!/usr/bin/env bash
# scripts/reachable-tree.sh (given as $1) in a small tree of its own: a tree that every user can
# reach is used where it is; one in a folder of mode 0700 (root's home) is copied where they can,
# without its .git, builds and demo, a later call refreshing the sources and keeping the copy's
# builds. It runs in a mount namespace of its own with /var/cache/velquor a scratch folder of its
# own, so the machine's copies are left alone. Needs root.
set -euo pipefail
script=$1
if [ "$(id -u)" != 0 ]; then
  echo "skipped: a mount namespace of the test's own needs root"
  exit 77
fi
scratch=$(mktemp -d /tmp/velquor-reachable-tree-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
chmod 0755 "$scratch"
exec timeout 300 unshare -m --propagation private bash -s "$script" "$scratch" <<'TEST'
set -euo pipefail
script=$1 scratch=$2
failures=0
fail() { echo "$1"; failures=$((failures + 1)); }
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@" 2>/dev/null; }
# Taken before the mount, which hides it when it lies in such a copy itself.
cp "$script" "$scratch/reachable-tree.sh"
mkdir -p "$scratch/cache" /var/cache/velquor
mount --bind "$scratch/cache" /var/cache/velquor

# A tree with sources, a build, a demo and a .git.
make_tree() {
  mkdir -p "$1/scripts" "$1/src" "$1/build" "$1/demo" "$1/.git"
  cp "$scratch/reachable-tree.sh" "$1/scripts/reachable-tree.sh"
  echo project >"$1/CMakeLists.txt"
  echo one >"$1/src/a.cpp"
  echo gone >"$1/src/gone.cpp"
  echo built >"$1/build/a.o"
  echo ran >"$1/demo/Velquor.ini"
  echo head >"$1/.git/HEAD"
}

make_tree "$scratch/open/velquor"
printed=$(bash "$scratch/open/velquor/scripts/reachable-tree.sh" 2>"$scratch/open.err")
[ "$printed" = "$scratch/open/velquor" ] || fail "a reachable tree: printed $printed"
[ ! -e /var/cache/velquor/trees ] || fail "a reachable tree: a copy was made"
[ ! -s "$scratch/open.err" ] || fail "a reachable tree: said $(cat "$scratch/open.err")"

install -d -m 0700 "$scratch/root"
tree=$scratch/root/velquor
make_tree "$tree"
copy=$(bash "$tree/scripts/reachable-tree.sh" 2>"$scratch/closed.err")
case "$copy" in /var/cache/velquor/trees/*) ;; *) fail "a tree in a 0700 folder: printed $copy" ;; esac
grep -q "cannot reach $tree; it is copied to $copy" "$scratch/closed.err" ||
  fail "a tree in a 0700 folder: said $(cat "$scratch/closed.err")"
as_nobody test -r "$copy/src/a.cpp" || fail "nobody cannot read the copy's sources"
as_nobody test -x "$copy/scripts" || fail "nobody cannot enter the copy's folders"
for left in .git build demo; do [ ! -e "$copy/$left" ] || fail "the copy has $left"; done
[ "$(stat -c %Y "$copy/src/a.cpp")" = "$(stat -c %Y "$tree/src/a.cpp")" ] || fail "the copy's sources lost their times"

# The copy's own build stays; the sources follow the tree.
mkdir -p "$copy/build" "$copy/build-sanitize"
echo object >"$copy/build/a.o"
echo object >"$copy/build-sanitize/a.o"
echo two >"$tree/src/a.cpp"
rm "$tree/src/gone.cpp"
again=$(bash "$tree/scripts/reachable-tree.sh" 2>/dev/null)
[ "$again" = "$copy" ] || fail "a second call: printed $again, not $copy"
[ "$(cat "$copy/src/a.cpp")" = two ] || fail "a second call: a changed source was not copied"
[ ! -e "$copy/src/gone.cpp" ] || fail "a second call: a removed source stayed in the copy"
[ "$(cat "$copy/build/a.o")" = object ] && [ "$(cat "$copy/build-sanitize/a.o")" = object ] ||
  fail "a second call: the copy's builds were not kept"
[ "$failures" = 0 ]
TEST
