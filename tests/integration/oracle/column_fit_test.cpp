/*
 * Checks that a character set's name alone tells whether it is single-byte, and that multi-byte
 * sets and an empty name are not taken for one.
 */
#include "integration/oracle/column_fit.h"

#include <gtest/gtest.h>

namespace velquor::oracle {
namespace {

TEST(ColumnFitTest, TheCharacterSetNameTellsASingleByteSet) {
  for (const char* name : {"US7ASCII", "WE8MSWIN1252", "WE8ISO8859P1", "WE8ISO8859P15", "EE8ISO8859P2", "CL8MSWIN1251"})
    EXPECT_TRUE(IsSingleByteCharacterSet(name)) << name;
  for (const char* name : {"AL32UTF8", "UTF8", "AL16UTF16", "ZHS16GBK", "JA16SJIS", "KO16MSWIN949", ""})
    EXPECT_FALSE(IsSingleByteCharacterSet(name)) << name;
}

}  // namespace
}  // namespace velquor::oracle
