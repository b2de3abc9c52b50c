#pragma once

#include <string>
#include <string_view>

namespace velquor {

// A text the program did not write itself (a source column's value, a database's error text) as
// the activity log, the status line and the system log show it: on one line, with nothing a
// terminal acts on. CR, LF and TAB become \r, \n and \t; each byte of any other control
// character (C0, DEL, C1) and each byte that is no part of a UTF-8 character becomes \xNN (two
// lower-case hex digits); everything else, backslashes and accented letters included, stays as it
// is. Escaping an escaped text changes nothing.
std::string EscapeControls(std::string_view text);

}  // namespace velquor
