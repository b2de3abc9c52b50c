#include "integration/text_encoding.h"

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(TextEncoding, Windows1252RoundTripsItsLettersAndReplacesTheRest) {
  EXPECT_EQ(Utf8ToWindows1252("Erro conexão ç €"), "Erro conex\xE3o \xE7 \x80");
  EXPECT_EQ(Windows1252ToUtf8("conex\xE3o \x80"), "conexão €");
  EXPECT_EQ(Utf8ToWindows1252("Ωx"), "?x");
  EXPECT_EQ(Utf8ToLatin1("ção€"), "\xE7\xE3o?");
}

TEST(TextEncoding, Utf16BothOrdersWithSurrogatePairs) {
  const std::string text = "Olá 𝄞";
  EXPECT_EQ(Utf16LeToUtf8(Utf8ToUtf16Le(text)), text);
  EXPECT_EQ(Utf16BeToUtf8(Utf8ToUtf16Be(text)), text);
  EXPECT_EQ(Utf8ToUtf16Le("A"), std::string("A\0", 2));
}

TEST(TextEncoding, PrefixCountsCodePointsAndValidityIsChecked) {
  EXPECT_EQ(Utf8Prefix("ação", 2), "aç");
  EXPECT_EQ(Utf8Length("a€ção"), 5u);
  // A byte limit cuts between characters too.
  EXPECT_EQ(Utf8Prefix("ação", 4, 4), "aç");
  EXPECT_EQ(Utf8Prefix("ação", 4, 3), "aç");
  EXPECT_EQ(Utf8Prefix("ação", 4, 2), "a");
  EXPECT_EQ(Utf8Prefix("a€", 9, 3), "a");
  EXPECT_EQ(ToValidUtf8("a\xE7\xE3o"), "a\uFFFD\uFFFDo");
  EXPECT_EQ(ToValidUtf8("ação \xEF\xBF\xBD"), "ação \xEF\xBF\xBD");
  EXPECT_EQ(ToValidUtf8("fim\xC3"), "fim\uFFFD");
  EXPECT_TRUE(IsValidUtf8("ação"));
  EXPECT_FALSE(IsValidUtf8("a\xE7\xE3o"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
}

}  // namespace
}  // namespace velquor
