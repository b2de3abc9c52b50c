#!/usr/bin/env bash
# scripts/firebird-server.sh (given as $1) under each /etc/hosts of the table below: start brings
# the server up, a client reaches it through "localhost", stop ends it and puts back the user
# database as start found it. Each case runs in network
# and mount namespaces of its own, with its own copy of the user database and its own lock folder
# bound over the machine's, so the machine's own server and files are left alone. Needs root.
set -euo pipefail
script=$1
if [ "$(id -u)" != 0 ]; then
  echo "skipped: namespaces of the test's own need root"
  exit 77
fi
security=/var/lib/firebird/3.0/system/security3.fdb
scratch=$(mktemp -d /tmp/velquor-server-hosts-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
chmod 0755 "$scratch"
mkdir -p /tmp/firebird
failures=0

# case name | /etc/hosts
while IFS='|' read -r name hosts; do
  dir=$scratch/$name
  mkdir -p "$dir"
  printf "$hosts" >"$dir/hosts"
  install -d -o firebird -g firebird -m 0770 "$dir/locks"
  cp "$security" "$dir/security3.fdb"
  chown firebird:firebird "$dir/security3.fdb"
  if ! timeout 300 unshare -m -n --propagation private bash -s "$script" "$dir" "$security" \
      >"$dir/output" 2>&1 <<'CASE'; then
set -euo pipefail
script=$1 dir=$2 security=$3
ip link set lo up
mount --bind "$dir/hosts" /etc/hosts
mount --bind "$dir/security3.fdb" "$security"
mount --bind "$dir/locks" /tmp/firebird
found=$(sha256sum <"$security")
trap 'bash "$script" stop "$dir/state"' EXIT
bash "$script" start "$dir/state"
# With the server's port: a newer fbsvcmgr (Debian 13's) reads its own version's port, 3051.
fbsvcmgr localhost/3050:service_mgr -user SYSDBA -password "${VELQUOR_FB_SYSDBA_PASSWORD:-masterkey}" \
  -info_server_version
bash "$script" stop "$dir/state"
trap - EXIT
if (exec 3<>/dev/tcp/localhost/3050) 2>/dev/null; then
  echo "a server still listens after stop"
  exit 1
fi
if [ "$(sha256sum <"$security")" != "$found" ]; then
  echo "the user database is not as start found it"
  exit 1
fi
CASE
    echo "$name: $(cat "$dir/output")"
    failures=$((failures + 1))
  fi
done <<'TABLE'
debian-as-it-comes|127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\nff02::1\t\tip6-allnodes\nff02::2\t\tip6-allrouters\n
ipv6-first|::1\tlocalhost\n127.0.0.1\tlocalhost\n
ipv4-alone|127.0.0.1\tlocalhost\n
TABLE
[ "$failures" = 0 ]
