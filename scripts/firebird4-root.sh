#!/usr/bin/env bash
# Makes a Debian 13 root holding a Firebird 4.0 server, which the Firebird 4 variants of the
# tests run in a namespace of their own (VELQUOR_FB4_ROOT, tests/support/namespaced_firebird_server.cpp).
#   firebird4-root.sh [ROOT]     ROOT defaults to /var/cache/velquor/firebird4-root
# As root; non-interactive. A finished root returns at once; a root left half-made by an
# interrupted run is finished. The root's SYSDBA gets $VELQUOR_FB_SYSDBA_PASSWORD (masterkey when
# unset) and schema/tavun_user.sql's login, as the host's test server; its Firebird files belong
# to the host's firebird uid and gid, under which the tests run its server, so that databases it
# makes in the tests' folder belong to the host's firebird user too.
set -euo pipefail
root=$(realpath -m "${1:-/var/cache/velquor/firebird4-root}")
cd "$(dirname "$0")/.."
password=${VELQUOR_FB_SYSDBA_PASSWORD:-masterkey}
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8

uid=$(id -u firebird)
gid=$(id -g firebird)
# What the root was made for: another host user or password remakes the settings, not the root.
stamp="uid=$uid gid=$gid password=$(printf %s "$password" | sha256sum | cut -d' ' -f1)"
done_file=$root/.velquor-firebird4
if [ "$(cat "$done_file" 2>/dev/null)" = "$stamp" ]; then
  exit 0
fi
start=$(date +%s)

. scripts/debian13-root.sh

rm -f "$done_file"
bootstrap_root

# The server binds "localhost": as ::1 too, it would listen on [::1]:3050 alone.
printf '127.0.0.1\tlocalhost\n' >"$root/etc/hosts"

# An install that an earlier run interrupted is finished first.
in_root dpkg --configure -a
in_root apt-get update -q >/dev/null
in_root apt-get install -y -q --no-install-recommends firebird4.0-server firebird4.0-utils >/dev/null

# The root's firebird user takes the host's ids, and its files with it.
old_uid=$(in_root id -u firebird)
old_gid=$(in_root id -g firebird)
if [ "$old_uid" != "$uid" ] || [ "$old_gid" != "$gid" ]; then
  for taken in "$(in_root getent passwd "$uid" | cut -d: -f1)" "$(in_root getent group "$gid" | cut -d: -f1)"; do
    if [ -n "$taken" ] && [ "$taken" != firebird ]; then
      echo "firebird4-root: the host's firebird ids ($uid:$gid) belong to '$taken' in $root" >&2
      exit 1
    fi
  done
  in_root groupmod -g "$gid" firebird
  in_root usermod -u "$uid" -g "$gid" firebird
  find "$root" -xdev \( -uid "$old_uid" -o -gid "$old_gid" \) -print0 |
    while IFS= read -r -d '' file; do
      owner=$(stat -c %u "$file"); group=$(stat -c %g "$file")
      [ "$owner" = "$old_uid" ] && owner=$uid
      [ "$group" = "$old_gid" ] && group=$gid
      chown -h "$owner:$group" "$file"
    done
fi

# Without systemd nobody makes the lock folder, and the server exits (code 2, no message) until
# it has one and can write its log.
install -d -o firebird -g firebird -m 0770 "$root/tmp/firebird"
install -d -o firebird -g firebird -m 0770 "$root/var/log/firebird"
fbroot=$(cd "$root" && echo usr/lib/*/firebird/4.0)
ln -sfn /var/log/firebird/firebird4.0.log "$root/$fbroot/firebird4.0.log"

# Logins go straight into the security database while no server holds it: SYSDBA's password, and
# the service's login exactly as schema/tavun_user.sql makes it on any server.
security=/var/lib/firebird/4.0/system/security4.fdb
in_root isql-fb -q -bail -user SYSDBA "$security" <<SQL >/dev/null
CREATE OR ALTER USER SYSDBA PASSWORD '$password';
SET TERM ^;
EXECUTE BLOCK AS BEGIN
  IF (EXISTS(SELECT 1 FROM SEC\$USERS WHERE SEC\$USER_NAME = 'TAVUN')) THEN EXECUTE STATEMENT 'DROP USER TAVUN';
END^
SET TERM ;^
COMMIT;
SQL
in_root isql-fb -q -bail -user SYSDBA "$security" <schema/tavun_user.sql >/dev/null
# What the embedded engine wrote as root goes back to the server's user.
chown firebird:firebird "$root/$security"
chown -R firebird:firebird "$root/var/log/firebird"
printf 'ISC_USER=SYSDBA\nISC_PASSWORD=%s\n' "$password" >"$root/etc/firebird/4.0/SYSDBA.password"
chmod 0600 "$root/etc/firebird/4.0/SYSDBA.password"

echo "$stamp" >"$done_file"
echo "firebird4-root: $root ready ($(in_root dpkg-query -W -f='${Version}' firebird4.0-server)) in $(($(date +%s) - start)) s" >&2
