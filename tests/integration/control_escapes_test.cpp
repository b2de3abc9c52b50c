#include "integration/control_escapes.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "integration/text_encoding.h"
#include "tests/support/control_character_texts.h"

namespace velquor {
namespace {

// Beside the texts every output is tried with, the finer cases of the escaping itself.
const testing::ControlCharacterText kMoreCases[] = {
    {"TAB", "a\tb", "a\\tb"},
    {"C1 CSI and NEL", "a\xc2\x9b" "2J\xc2\x85", "a\\xc2\\x9b2J\\xc2\\x85"},
    {"accented letters and signs", "Ação é € 😀", "Ação é € 😀"},
    {"Latin-1 bytes", "conex\xe3o", "conex\\xe3o"},
    {"a character cut short", "fim\xc3", "fim\\xc3"},
    {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"backslashes", "C:\\dados\\novo \\x41", "C:\\dados\\novo \\x41"},
    {"empty", "", ""},
};

TEST(ControlEscapes, ShowsEveryControlCharacterAndMalformedByteEscapedAndTheRestAsItIs) {
  std::vector<testing::ControlCharacterText> cases = testing::ControlCharacterTexts();
  cases.insert(cases.end(), std::begin(kMoreCases), std::end(kMoreCases));
  for (const testing::ControlCharacterText& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = EscapeControls(c.text);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(IsValidUtf8(shown));
    EXPECT_EQ(EscapeControls(shown), shown);  // escaping twice changes nothing
  }
}

}  // namespace
}  // namespace velquor
