#!/bin/sh
# The manual pages (the source tree given as $1): each renders without a message from man or groff
# as lintian renders it (and at a terminal's 80 columns), lexgrog reads its NAME line, and it has an
# entry for every switch its program reads, Velquor(8) also for every key of Velquor.ini. The
# switches and keys are read from the programs' sources, so a new one without its entry fails here.
set -eu
src=$1
failures=0
fail() {
	echo "$*"
	failures=$((failures + 1))
}

# What man and groff say about a page, at each width.
check_renders() {
	page=$1
	for width in 80 120; do
		said=$(cd "$(dirname "$page")" && LC_ALL=C.UTF-8 MANWIDTH=$width MANROFFSEQ='' \
			man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "$page: man failed: $said"
		[ -z "$said" ] || fail "$page at $width columns: $said"
	done
	lexgrog "$page" >/dev/null 2>&1 || fail "$page: lexgrog finds no whatis entry in its NAME section"
}

# The page as a terminal shows it, without bold and underline.
rendered() {
	LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$1" 2>/dev/null | sed 's/.\x08//g'
}

# The lines of one section of a rendered page.
section() {
	awk -v name="$1" '/^[A-Z][A-Z ]*$/ { inside = ($0 == name); next } inside'
}

# Fails unless the section of the page has an entry tagged with the word (alone, or followed by a
# blank: "/ONCE  Reads ...", "MINUTOS (default 5)").
require_entry() {
	page=$1
	name=$2
	word=$3
	what=$4
	rendered "$page" | section "$name" | awk -v tag="       $word" '
		substr($0, 1, length(tag)) == tag && substr($0, length(tag) + 1, 1) ~ /^( |)$/ { found = 1 }
		END { exit !found }' || fail "$page: $what $word has no entry in its $name section"
}

# The switch names a program's sources pass to HasSwitch (and to QCommandLineOption), by which
# the programs read their command line. A call whose name is no literal cannot be read here.
switches() {
	folder=$1
	grep -rhoE --include='*.cpp' --include='*.h' 'HasSwitch\([^;")]*"[A-Za-z]+"\)' "$folder" |
		sed -E 's/.*"([A-Za-z]+)"\)$/\/\1/' | sort -u
	grep -rhoE --include='*.cpp' --include='*.h' 'QCommandLineOption[ A-Za-z_]*[({] *\{? *"[A-Za-z-]+"' "$folder" |
		sed -E 's/.*"([A-Za-z-]+)"$/--\1/' | sort -u
}

check_readable() {
	unread=$(grep -rn --include='*.cpp' --include='*.h' 'HasSwitch(' "$1" |
		grep -v -E 'bool HasSwitch\(' | grep -v -E 'HasSwitch\([^;")]*"[A-Za-z]+"\)' || true)
	[ -z "$unread" ] || fail "a switch this test cannot read (name it with a literal): $unread"
}

service_page=$src/doc/Velquor.8
panel_page=$src/doc/Velquorpanel.1
check_renders "$service_page"
check_renders "$panel_page"

check_readable "$src/service"
check_readable "$src/configurator"
service_switches=$(switches "$src/service")
[ -n "$service_switches" ] || fail "no switch of Velquor found in $src/service"
for switch in $service_switches; do require_entry "$service_page" OPTIONS "$switch" switch; done
for switch in $(switches "$src/configurator"); do require_entry "$panel_page" OPTIONS "$switch" switch; done

# The keys: the text keys' table and the integer keys' names.
keys=$( (grep -hoE '^ *\{"[A-Z_]+",' "$src/integration/settings/settings.cpp" | sed -E 's/[^A-Z_]//g'
	grep -hoE 'Key = "[A-Z_]+"' "$src/integration/settings/settings.h" | sed -E 's/.*"(.*)"/\1/') | sort -u)
[ "$(printf '%s\n' "$keys" | wc -l)" -gt 10 ] || fail "the keys of Velquor.ini were not found in $src/integration/settings"
for key in $keys; do require_entry "$service_page" SETTINGS "$key" key; done

if [ "$failures" -ne 0 ]; then
	echo "$failures failures"
	exit 1
fi
echo "manual pages: rendered without a message; every switch ($(echo $service_switches)) and all $(printf '%s\n' "$keys" | wc -l) keys have their entries"
