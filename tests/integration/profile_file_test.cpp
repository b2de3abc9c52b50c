#include "integration/profile_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "integration/errors.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using testing::ReadFileBytes;
using testing::ScratchFolder;
using testing::WriteFileBytes;

TEST(ProfileRead, FollowsThePrivateProfileRules) {
  ScratchFolder dir;
  const std::string path = dir.File("a.ini");
  WriteFileBytes(path,
                 "[other]\r\nORACLE=wrong\r\n"
                 "[qvintegracao]\r\n"
                 "  orACLE  =  db1  \r\n"
                 "EMPTY=\r\n"
                 "Q1=\"quoted value\"\r\n"
                 "Q2='single'\r\n"
                 "Q3=\"unbalanced'\r\n"
                 "EQ=a=b\r\n");
  const ProfileFile file(path);
  EXPECT_EQ(file.ReadString("QVIntegracao", "ORACLE", "d"), "db1");
  EXPECT_EQ(file.ReadString("QVIntegracao", "EMPTY", "d"), "");
  EXPECT_EQ(file.ReadString("QVIntegracao", "ABSENT", "d"), "d");
  EXPECT_EQ(file.ReadString("Absent", "ORACLE", "d"), "d");
  EXPECT_EQ(file.ReadString("QVIntegracao", "Q1", ""), "quoted value");
  EXPECT_EQ(file.ReadString("QVIntegracao", "Q2", ""), "single");
  EXPECT_EQ(file.ReadString("QVIntegracao", "Q3", ""), "\"unbalanced'");
  EXPECT_EQ(file.ReadString("QVIntegracao", "EQ", ""), "a=b");
  EXPECT_EQ(ProfileFile(dir.File("missing.ini")).ReadString("QVIntegracao", "ORACLE", "d"), "d");
}

TEST(ProfileRead, CutsValuesTo2047Characters) {
  ScratchFolder dir;
  WriteFileBytes(dir.File("a.ini"), "[S]\r\nK=" + std::string(3000, 'x') + "\r\n");
  EXPECT_EQ(ProfileFile(dir.File("a.ini")).ReadString("S", "K", ""), std::string(2047, 'x'));
}

TEST(ProfileRead, WindowsAndLinuxFilesGiveTheSameValues) {
  ScratchFolder dir;
  const std::string windows = "[QVIntegracao]\r\nORACLE=Conex\xE3o\r\nUU=jos\xE9\r\n";
  const std::string linux_bom = "\xEF\xBB\xBF[QVIntegracao]\nORACLE=Conexão\nUU=josé\n";
  const std::string linux_plain = "[QVIntegracao]\nORACLE=Conexão\nUU=josé\n";
  for (const auto& bytes : {windows, linux_bom, linux_plain}) {
    WriteFileBytes(dir.File("a.ini"), bytes);
    const ProfileFile file(dir.File("a.ini"));
    EXPECT_EQ(file.ReadString("QVIntegracao", "ORACLE", ""), "Conexão");
    EXPECT_EQ(file.ReadString("QVIntegracao", "UU", ""), "josé");
  }
}

TEST(ProfileInteger, AcceptsDecimalAndHexadecimalAndGivesTheDefaultForAnythingElse) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {"10", true, 10},         {"+10", true, 10},        {"-1", true, -1},
      {"0x0A", true, 10},       {"0X0a", true, 10},       {"$A", true, 10},
      {"xA", true, 10},         {"XA", true, 10},         {"-$A", true, -10},
      {"0xFFFFFFFF", true, -1}, {"$100000000", false, 0}, {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN},
      {"10min", false, 0},      {"", false, 0},           {"0x", false, 0},
      {"$", false, 0},          {"1 0", false, 0},        {"  7", true, 7},
      {"0", true, 0},           {"1.5", false, 0},
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(ParseProfileInteger(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ProfileWrite, ReplacesInPlaceAddsAtSectionEndAndKeepsOtherLines) {
  ScratchFolder dir;
  const std::string path = dir.File("a.ini");
  WriteFileBytes(path,
                 "; comment kept\n"
                 "[QVIntegracao]\r\n"
                 "ORACLE=old\r\n"
                 "NOME_TABELA=X.Y\n"
                 "\r\n"
                 "[Other]\r\n"
                 "K=v\r\n");
  ProfileFile file(path);
  file.WriteString("QVIntegracao", "oracle", "new");
  file.WriteString("QVIntegracao", "UU", "user");
  file.WriteString("Third", "A", "1");
  EXPECT_EQ(ReadFileBytes(path),
            "; comment kept\n"
            "[QVIntegracao]\r\n"
            "oracle=new\r\n"
            "NOME_TABELA=X.Y\n"
            "UU=user\r\n"
            "\r\n"
            "[Other]\r\n"
            "K=v\r\n"
            "[Third]\r\n"
            "A=1\r\n");
}

TEST(ProfileWrite, CreatesTheFileWithMode0600AndKeepsAnExistingMode) {
  ScratchFolder dir;
  const std::string path = dir.File("new.ini");
  ProfileFile file(path);
  file.WriteInteger("QVIntegracao", "MINUTOS", -5);
  EXPECT_EQ(ReadFileBytes(path), "[QVIntegracao]\r\nMINUTOS=-5\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  chmod(path.c_str(), 0640);
  file.WriteString("QVIntegracao", "TNS", "");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(file.ReadString("QVIntegracao", "TNS", "d"), "");
}

TEST(ProfileWrite, KeepsTheEncodingOfTheFile) {
  ScratchFolder dir;
  const std::string path = dir.File("a.ini");
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"[S]\r\nA=\xE7\r\n", "[S]\r\nA=\xE7\r\nB=\xE3\r\n"},
      {"\xEF\xBB\xBF[S]\nA=ç\n", "\xEF\xBB\xBF[S]\nA=ç\nB=ã\r\n"},
      {"\xFF\xFE" + std::string("[\0S\0]\0\r\0\n\0", 10),
       "\xFF\xFE" + std::string("[\0S\0]\0\r\0\n\0B\0=\0\xE3\0\r\0\n\0", 20)},
  };
  for (const auto& c : cases) {
    WriteFileBytes(path, c.before);
    ProfileFile(path).WriteString("S", "B", "ã");
    EXPECT_EQ(ReadFileBytes(path), c.after);
  }
}

TEST(ProfileWrite, ReadOnlyFileRaisesUnableToWrite) {
  ScratchFolder dir;
  const std::string path = dir.File("ro.ini");
  WriteFileBytes(path, "[S]\r\nA=1\r\n");
  chmod(path.c_str(), 0444);
  ProfileFile file(path);
  try {
    file.WriteString("S", "A", "2");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nA=1\r\n");
  EXPECT_THROW(ProfileFile(dir.File("no/such/dir.ini")).WriteString("S", "A", "1"), Error);
}

}  // namespace
}  // namespace velquor
