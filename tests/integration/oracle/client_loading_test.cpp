#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "integration/errors.h"
#include "integration/oracle/client_library.h"
#include "tests/integration/oracle/standin_fixture.h"

namespace velquor::oracle {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ClientLibraryCandidatesTest, ProgramFolderThenSearchPathThenOracleHome) {
  const std::vector<std::string> candidates = ClientLibraryCandidates("/opt/velquor/bin/", "/u01/client");
  ASSERT_GE(candidates.size(), 6u);
  const size_t names = candidates.size() / 3;
  EXPECT_EQ(candidates[0], "/opt/velquor/bin/libclntsh.so");
  EXPECT_EQ(candidates[names], "libclntsh.so");
  EXPECT_EQ(candidates[2 * names], "/u01/client/lib/libclntsh.so");
  EXPECT_THAT(candidates, ::testing::Contains("libclntsh.so.19.1"));
  EXPECT_EQ(ClientLibraryCandidates("/opt/velquor/bin/", "").size(), 2 * names);
}

// Each test starts in a process that has not loaded the client library, with the stand-in in
// ORACLE_HOME/lib only, reached once UseOracleHome() has been called.
class ClientLoadingTest : public StandinTest {
 protected:
  void SetUp() override {
    if (testing::ClientLibraryLoaded()) GTEST_SKIP() << "the client library loads once per process: run each test alone";
    unsetenv("ORACLE_HOME");
    unsetenv("TNS_ADMIN");
    std::filesystem::create_directory(oracle_home.File("lib"));
    std::filesystem::create_symlink(VELQUOR_ORACLE_STANDIN_LIBRARY, oracle_home.File("lib/libclntsh.so"));
    oracle_standin::StandinDatabase other(other_tns.File("outro.db"));
    other.Run("CREATE USER usuario IDENTIFIED BY senha");
  }

  void UseOracleHome() { setenv("ORACLE_HOME", oracle_home.path().c_str(), 1); }
  static std::string TnsAdmin() { return std::getenv("TNS_ADMIN") ? std::getenv("TNS_ADMIN") : "(unset)"; }

  velquor::testing::ScratchFolder oracle_home;
  velquor::testing::ScratchFolder other_tns;  // a TNS directory that knows "outro" only
};

TEST_F(ClientLoadingTest, AMissingLibraryIsReportedAndTriedAgainAtTheNextConnect) {
  SetParams();
  try {
    connection.Open();
    FAIL() << "connected without a client library";
  } catch (const OracleError& e) {
    EXPECT_THAT(e.what(), StartsWith("The Oracle client library could not be loaded: "));
    EXPECT_THAT(e.what(), HasSubstr("libclntsh.so: cannot open shared object file"));
  }
  EXPECT_FALSE(connection.Connected());
  EXPECT_FALSE(testing::ClientLibraryLoaded());
  UseOracleHome();
  connection.Open();
  EXPECT_TRUE(connection.Connected());
}

TEST_F(ClientLoadingTest, TheLibraryStaysLoadedOnceLoaded) {
  UseOracleHome();
  SetParams();
  connection.Open();
  connection.Close();
  unsetenv("ORACLE_HOME");
  std::filesystem::remove(oracle_home.File("lib/libclntsh.so"));
  connection.Open();
  EXPECT_TRUE(connection.Connected());
}

TEST_F(ClientLoadingTest, TheTnsDirectoryTakesEffectOnlyAtTheFirstLoad) {
  UseOracleHome();
  link.SetTnsDirectory(folder.path());
  SetParams("velq", "usuario", "senha");
  connection.Open();
  EXPECT_EQ(TnsAdmin(), folder.path());
  connection.Close();

  link.SetTnsDirectory(other_tns.path());
  SetParams("outro", "usuario", "senha");
  try {
    connection.Open();
    FAIL() << "resolved through a TNS directory given after the load";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.code(), 12154);
  }
  EXPECT_EQ(TnsAdmin(), folder.path());
  SetParams("velq", "usuario", "senha");
  connection.Open();
  EXPECT_TRUE(connection.Connected());
}

TEST_F(ClientLoadingTest, ATnsDirectoryGivenBeforeAFailedLoadGivesWayToTheNextOne) {
  link.SetTnsDirectory(other_tns.path());
  SetParams("velq", "usuario", "senha");
  EXPECT_THROW(connection.Open(), OracleError);
  EXPECT_EQ(TnsAdmin(), other_tns.path());
  UseOracleHome();
  link.SetTnsDirectory(folder.path());
  connection.Open();
  EXPECT_TRUE(connection.Connected());
}

TEST_F(ClientLoadingTest, AnEmptyTnsDirectoryLeavesTheEnvironmentAlone) {
  setenv("TNS_ADMIN", folder.path().c_str(), 1);
  UseOracleHome();
  SetParams("velq", "usuario", "senha");
  connection.Open();
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(TnsAdmin(), folder.path());
}

// Root loads the client from no place that another user could change: the folder, a folder on
// its way from /, a link there or the file itself. Each case arranges a fresh ORACLE_HOME, a
// copy of the stand-in in its lib folder (or a link there); the last, root's alone, loads.
TEST_F(ClientLoadingTest, RootLoadsNoClientFromAPlaceAnotherUserCanWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "the rule is root's";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* name;
    // Arranges home (ORACLE_HOME, its lib/ a copy of the stand-in) and other (a folder
    // elsewhere); returns the place the refusal must name, empty when the client loads.
    std::function<std::string(const std::string& home, const std::string& other)> arrange;
    const char* writer;
  };
  const std::vector<Case> cases = {
      {"the folder another user's",
       [](const std::string& home, const std::string&) {
         EXPECT_EQ(chown((home + "lib").c_str(), kNobody, 0), 0);
         return home + "lib";
       },
       "user nobody"},
      {"the folder writable by a group",
       [](const std::string& home, const std::string&) {
         EXPECT_EQ(chown((home + "lib").c_str(), 0, kNobody), 0);
         EXPECT_EQ(chmod((home + "lib").c_str(), 0775), 0);
         return home + "lib";
       },
       "group nogroup"},
      {"a folder above it writable by everyone",
       [](const std::string& home, const std::string&) {
         EXPECT_EQ(chmod(home.c_str(), 0777), 0);
         return home.substr(0, home.size() - 1);
       },
       "every user"},
      {"the library file another user's",
       [](const std::string& home, const std::string&) {
         EXPECT_EQ(chown((home + "lib/libclntsh.so").c_str(), kNobody, kNobody), 0);
         return home + "lib/libclntsh.so";
       },
       "user nobody"},
      {"the folder a link to another user's folder",
       [](const std::string& home, const std::string& other) {
         std::filesystem::rename(home + "lib", other + "lib");
         std::filesystem::create_directory_symlink(other + "lib", home + "lib");
         EXPECT_EQ(chown(other.c_str(), kNobody, kNobody), 0);
         return other.substr(0, other.size() - 1);
       },
       "user nobody"},
      {"a folder of LD_LIBRARY_PATH another user's, even without the client",
       [](const std::string&, const std::string& other) {
         EXPECT_EQ(chown(other.c_str(), kNobody, kNobody), 0);
         setenv("LD_LIBRARY_PATH", ("/usr/lib:" + other).c_str(), 1);
         return other.substr(0, other.size() - 1);
       },
       "user nobody"},
      {"every place root's alone", [](const std::string&, const std::string&) { return std::string(); }, ""},
  };
  const char* library_path = std::getenv("LD_LIBRARY_PATH");
  for (const Case& c : cases) {
    velquor::testing::ScratchFolder home;
    velquor::testing::ScratchFolder other;
    std::filesystem::create_directory(home.File("lib"));
    std::filesystem::copy_file(VELQUOR_ORACLE_STANDIN_LIBRARY, home.File("lib/libclntsh.so"));
    const std::string place = c.arrange(home.path(), other.path());
    setenv("ORACLE_HOME", home.path().c_str(), 1);
    SetParams();
    if (place.empty()) {
      connection.Open();
      EXPECT_TRUE(connection.Connected()) << c.name;
      continue;
    }
    try {
      connection.Open();
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const OracleError& e) {
      EXPECT_THAT(e.what(), StartsWith("The Oracle client library could not be loaded: ")) << c.name;
      EXPECT_THAT(e.what(), HasSubstr(std::string(c.writer) + " can write " + place)) << c.name;
    }
    EXPECT_FALSE(testing::ClientLibraryLoaded()) << c.name;
    library_path ? setenv("LD_LIBRARY_PATH", library_path, 1) : unsetenv("LD_LIBRARY_PATH");
  }
}

}  // namespace
}  // namespace velquor::oracle
