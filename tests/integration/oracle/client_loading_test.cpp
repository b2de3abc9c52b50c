#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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

}  // namespace
}  // namespace velquor::oracle
