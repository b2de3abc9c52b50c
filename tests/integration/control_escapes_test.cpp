#include "integration/control_escapes.h"

#include <gtest/gtest.h>

#include <string>

#include "integration/text_encoding.h"

namespace velquor {
namespace {

struct Shown {
  const char* what;
  std::string text;
  std::string shown;
};

// The texts that break a line or act on a terminal, and those that must stay as they are.
const Shown kCases[] = {
    {"CR", "a\rb", "a\\rb"},
    {"LF", "a\nb", "a\\nb"},
    {"CR LF", "ORA-20001: x\r\nWATCHDOG=trigger", "ORA-20001: x\\r\\nWATCHDOG=trigger"},
    {"TAB", "a\tb", "a\\tb"},
    {"ESC", "\x1b[2Jx", "\\x1b[2Jx"},
    {"BEL", "a\ab", "a\\x07b"},
    {"NUL", std::string("abc\0def", 7), "abc\\x00def"},
    {"DEL", "a\x7f", "a\\x7f"},
    {"C1 CSI and NEL", "a\xc2\x9b" "2J\xc2\x85", "a\\xc2\\x9b2J\\xc2\\x85"},
    {"accented letters and signs", "Ação é € 😀", "Ação é € 😀"},
    {"a lone byte", "a\xff" "b", "a\\xffb"},
    {"Latin-1 bytes", "conex\xe3o", "conex\\xe3o"},
    {"a character cut short", "fim\xc3", "fim\\xc3"},
    {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"backslashes", "C:\\dados\\novo \\x41", "C:\\dados\\novo \\x41"},
    {"empty", "", ""},
};

TEST(ControlEscapes, ShowsEveryControlCharacterAndMalformedByteEscapedAndTheRestAsItIs) {
  for (const Shown& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string shown = EscapeControls(c.text);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(IsValidUtf8(shown));
    EXPECT_EQ(EscapeControls(shown), shown);  // escaping twice changes nothing
  }
}

}  // namespace
}  // namespace velquor
