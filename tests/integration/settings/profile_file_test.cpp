#include "integration/settings/profile_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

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
  file.WriteString("QVIntegracao", "MINUTOS", "-5");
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

// Each case writes B into the file before and compares the bytes; every value must read back as
// it was meant, whatever encoding the write chose.
TEST(ProfileWrite, KeepsEveryValueReadingAsItWasMeant) {
  ScratchFolder dir;
  const std::string path = dir.File("a.ini");
  struct Case {
    const char* name;
    std::string before, value, after;
    std::vector<std::pair<std::string, std::string>> reads;
  };
  const Case cases[] = {
      {"Windows-1252 stays so", "[S]\r\nA=\xE7\r\n", "ã", "[S]\r\nA=\xE7\r\nB=\xE3\r\n",
       {{"A", "ç"}}},
      {"UTF-8 with a mark", "\xEF\xBB\xBF[S]\nA=ç\n", "数", "\xEF\xBB\xBF[S]\nA=ç\nB=数\r\n",
       {{"A", "ç"}}},
      {"UTF-8 without a mark", "[S]\nA=ç\n", "Жук数据", "[S]\nA=ç\nB=Жук数据\r\n", {{"A", "ç"}}},
      {"UTF-16", "\xFF\xFE" + std::string("[\0S\0]\0\r\0\n\0", 10), "ã",
       "\xFF\xFE" + std::string("[\0S\0]\0\r\0\n\0B\0=\0\xE3\0\r\0\n\0", 20), {}},
      {"ASCII stays ASCII", "[S]\r\nA=1\r\n", "2", "[S]\r\nA=1\r\nB=2\r\n", {{"A", "1"}}},
      {"ASCII becomes UTF-8 with a mark", "[S]\r\nA=1\r\n", "Жук数据",
       "\xEF\xBB\xBF[S]\r\nA=1\r\nB=Жук数据\r\n", {{"A", "1"}}},
      {"a new file too", "", "Жук数据", "\xEF\xBB\xBF[S]\r\nB=Жук数据\r\n", {}},
      // Without the mark, "\xDC\xB0" alone would read as the UTF-8 of U+0730.
      {"Windows-1252 that would read as UTF-8", "[S]\r\nB=Jos\xE9\r\nC=\xDC\xB0\r\n", "Jose",
       "\xEF\xBB\xBF[S]\r\nB=Jose\r\nC=Ü°\r\n", {{"C", "Ü°"}}},
  };
  for (const auto& c : cases) {
    unlink(path.c_str());
    if (!c.before.empty()) WriteFileBytes(path, c.before);
    ProfileFile file(path);
    file.WriteString("S", "B", c.value);
    EXPECT_EQ(ReadFileBytes(path), c.after) << c.name;
    EXPECT_EQ(file.ReadString("S", "B", ""), c.value) << c.name;
    for (const auto& [key, value] : c.reads) EXPECT_EQ(file.ReadString("S", key, ""), value) << c.name;
  }
}

TEST(ProfileWrite, RefusesAValueTheFileCannotHoldAndWritesNothing) {
  ScratchFolder dir;
  const std::string path = dir.File("a.ini");
  const std::string prefix = "Unable to write to " + path + ": the value of SS holds ";
  const struct {
    std::string before, value, error;
  } cases[] = {
      {"[S]\r\nUU=jos\xE9\r\n", "Жук数据", prefix + "\"Ж\", which this Windows-1252 file cannot hold"},
      {"[S]\r\nUU=jos\xE9\r\n", "ok€数", prefix + "\"数\", which this Windows-1252 file cannot hold"},
      {"[S]\r\nSS=a\r\n", "pw\r\nNOME_TABELA=x", prefix + "a line break"},
      {"\xEF\xBB\xBF[S]\r\nSS=a\r\n", "pw\nX=1", prefix + "a line break"},
      {"[S]\r\nSS=a\r\n", "pw\r", prefix + "a line break"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(path, c.before);
    ProfileFile file(path);
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { file.RequireStorable("SS", c.value); },
             [&] { file.WriteString("S", "SS", c.value); }}) {
      try {
        attempt();
        ADD_FAILURE() << "no error for " << c.value;
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
    EXPECT_EQ(ReadFileBytes(path), c.before) << c.value;
  }
  // A file the writer may turn into UTF-8 holds any character.
  WriteFileBytes(path, "[S]\r\nUU=jose\r\n");
  EXPECT_NO_THROW(ProfileFile(path).RequireStorable("SS", "Жук数据"));
}

TEST(ProfileWrite, WritesThroughASymbolicLinkWhichStaysALink) {
  ScratchFolder dir;
  ASSERT_EQ(mkdir(dir.File("etc").c_str(), 0755), 0);
  const std::string target = dir.File("etc/velquor.ini");
  WriteFileBytes(target, "[S]\r\nA=1\r\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const std::string link = dir.File("Velquor.ini");
  ASSERT_EQ(symlink("etc/velquor.ini", link.c_str()), 0);

  ProfileFile(link).WriteString("S", "A", "2");

  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(target), "[S]\r\nA=2\r\n");
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing was left beside the link or the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("etc")), {}), 1);

  ASSERT_EQ(symlink("etc/missing.ini", dir.File("dangling.ini").c_str()), 0);
  EXPECT_THROW(ProfileFile(dir.File("dangling.ini")).WriteString("S", "A", "1"), Error);

  // The rule of every file beside the programs: another user's link is never written through.
  const std::string planted = dir.File("planted.ini");
  ASSERT_EQ(symlink("etc/velquor.ini", planted.c_str()), 0);
  ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
  EXPECT_THROW(ProfileFile(planted).WriteString("S", "A", "3"), Error);
  EXPECT_EQ(ReadFileBytes(target), "[S]\r\nA=2\r\n");
}

// Runs as the unprivileged user nobody while it lives when the test runs as root, for whom
// folder and file permissions would not count.
class AsOrdinaryUser {
 public:
  AsOrdinaryUser() : root_(geteuid() == 0) {
    if (root_ && seteuid(65534) != 0) ADD_FAILURE() << "seteuid";
  }
  ~AsOrdinaryUser() {
    if (root_ && seteuid(0) != 0) std::abort();
  }

 private:
  bool root_;
};

TEST(ProfileWrite, InAFolderThatRefusesNewFilesRewritesAWritableFileInPlace) {
  ScratchFolder dir;
  chmod(dir.path().c_str(), 0755);
  const std::string folder = dir.File("locked");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/Velquor.ini";
  const std::string readonly = folder + "/readonly.ini";
  WriteFileBytes(path, "[S]\r\nA=um valor longo\r\n");
  WriteFileBytes(readonly, "[S]\r\nA=1\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(readonly.c_str(), 0644), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  {
    AsOrdinaryUser user;
    ProfileFile file(path);
    file.WriteString("S", "A", "2");  // shorter: the rest of the old file must go
    EXPECT_EQ(ReadFileBytes(path), "[S]\r\nA=2\r\n");
    file.WriteString("S", "B", std::string(5000, 'b'));  // longer
    EXPECT_EQ(file.ReadString("S", "B", ""), std::string(2047, 'b'));
    EXPECT_THROW(ProfileFile(readonly).WriteString("S", "A", "2"), Error);
  }
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFileBytes(readonly), "[S]\r\nA=1\r\n");
  chmod(folder.c_str(), 0755);
}

TEST(ProfileWrite, NeverReplacesAFileTheWriterMayNotWriteEvenInAWritableFolder) {
  ScratchFolder dir;
  chmod(dir.path().c_str(), 0777);
  const std::string path = dir.File("Velquor.ini");
  WriteFileBytes(path, "[S]\r\nA=1\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  if (geteuid() != 0) GTEST_SKIP() << "needs a file owned by another user";
  {
    AsOrdinaryUser user;
    EXPECT_THROW(ProfileFile(path).WriteString("S", "A", "2"), Error);
  }
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nA=1\r\n");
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
