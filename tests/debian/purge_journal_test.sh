#!/bin/sh
# The purge of the package (the postrm given as $1) in a folder tree of its own, one case a line
# of the table below: what it finds as the delivery journal, whether the journal is kept, what
# the purge says. Each purge must end well within a minute, also when the journal is a FIFO no
# one writes or a sparse file of a terabyte: it keeps such a journal unread and says so.
set -eu
postrm=$1
scratch=$(mktemp -d /tmp/velquor-purge-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
rowid=AAAAAAAAAAAAAAAAAA

# case name | how the journal is made (in $journal) | kept or removed | what stderr holds
while IFS='|' read -r name make outcome said; do
	root=$scratch/$name
	mkdir -p "$root/var/opt/velquor" "$root/etc/opt/velquor"
	journal=$root/var/opt/velquor/Velquor.entregas
	eval "$make"
	started=$(date +%s)
	if ! DPKG_ROOT=$root timeout 300 sh "$postrm" purge 2>"$scratch/$name.err"; then
		echo "$name: the purge failed or was stopped after 300 s: $(cat "$scratch/$name.err")"
		failures=$((failures + 1))
		continue
	fi
	took=$(($(date +%s) - started))
	kept=removed
	if [ -e "$journal" ] || [ -L "$journal" ]; then kept=kept; fi
	message=$(cat "$scratch/$name.err")
	expected=""
	[ -z "$said" ] || expected="velquor: $journal kept: $said"
	if [ "$kept" != "$outcome" ] || [ "$message" != "$expected" ] || [ "$took" -ge 60 ]; then
		echo "$name: journal $kept (not $outcome) in ${took}s; the purge said '$message', not '$expected'"
		failures=$((failures + 1))
	fi
done <<TABLE
position alone|printf 'P $rowid\n' >"\$journal"|removed|
room written ahead|printf 'X 1 $rowid\nP $rowid\n\0\0\0\0' >"\$journal"|removed|
an open record|printf 'A 1 $rowid\nC 2 $rowid\nX 3 $rowid\n\0\0' >"\$journal"|kept|it holds 2 deliveries not yet settled; the next install's first pass settles them
a committed record|printf 'C 7 $rowid\n' >"\$journal"|kept|it holds 1 delivery not yet settled; the next install's first pass settles them
a record cut short|printf 'P $rowid\nA 1 $rowid' >"\$journal"|removed|
a record after the room|printf 'P $rowid\n\0\0\0\0A 1 $rowid\n' >"\$journal"|removed|
no journal|:|removed|
a FIFO|mkfifo "\$journal"|kept|it is not a regular file, so it was not read
a link|printf 'A 1 $rowid\n' >"\$journal.elsewhere"; ln -s "\$journal.elsewhere" "\$journal"|kept|it is not a regular file, so it was not read
a sparse terabyte|printf 'A 1 $rowid\n' >"\$journal"; truncate -s 1T "\$journal"|kept|it is larger than 64 MiB, far more than the records of an older version take, so it was not read
TABLE
[ "$failures" = 0 ] || exit 1
echo "every purge case as expected"
