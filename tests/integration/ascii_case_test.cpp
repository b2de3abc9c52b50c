#include "integration/ascii_case.h"

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(AsciiCase, OnlyAsciiLettersMatchAcrossCase) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Velquor.INI", "velquor.ini", true},
      {"FROM", "from", true},
      {"", "", true},
      {"MINUTOS", "MINUTO", false},
      {"ação", "AÇÃO", false},  // accented letters are bytes beyond ASCII and match exactly
      {"ação", "AçãO", true},
      {"[", "{", false},  // one bit apart, like a letter and its other case, yet no letters
      {"@", "`", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace velquor
