#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/integration/pass/pass_fixture.h"
#include "tests/service/child_process.h"
#include "tests/support/firebird_client_root.h"
#include "tests/support/firebird_test_database.h"
#include "tests/support/silent_peer.h"

namespace velquor {
namespace {

using testing::ChildProcess;

// Velquor /CHECK run from the folder of a pass fixture's settings.
class CheckProgram : public ::testing::Test, public testing::PassFixture {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(VELQUOR_PROGRAM, program_);
    chmod(folder.File("Velquor.ini").c_str(), 0600);
  }
  ChildProcess::Options Environment(const std::string& library_path) const {
    return {{{"LD_LIBRARY_PATH", library_path}, {"ORACLE_HOME", ""}, {"FIREBIRD", ""}, {"VELQUOR_SYSTEMD_UNIT_DIR", units_ + ":" + packaged_}},
            {}};
  }
  ChildProcess::Result Check(const std::string& library_path) {
    return ChildProcess::Run(program_, {"/CHECK"}, Environment(library_path), folder.path());
  }
  const std::string program_ = folder.File("Velquor");
  const std::string units_ = folder.File("units");
  const std::string packaged_ = folder.File("packaged");  // behind units_, as the package's folder
};

TEST_F(CheckProgram, ExitsWithZeroWhenNothingFailedAndOneOtherwise) {
  const ChildProcess::Result working = Check(VELQUOR_ORACLE_STANDIN_DIR);
  EXPECT_EQ(working.exit_code, 0) << working.out << working.err;
  EXPECT_NE(working.out.find("\nOK    Oracle login             velquor@"), std::string::npos) << working.out;
  EXPECT_TRUE(working.out.ends_with(" OK, 1 WARN, 0 FAIL: the next pass can work\n")) << working.out;

  // Without the Oracle client the check goes on with Firebird and the log.
  const ChildProcess::Result broken = Check("");
  EXPECT_EQ(broken.exit_code, 1) << broken.out << broken.err;
  EXPECT_NE(broken.out.find("\nFAIL  Oracle client library  "), std::string::npos) << broken.out;
  EXPECT_NE(broken.out.find("\nOK    Firebird login  "), std::string::npos) << broken.out;
  EXPECT_TRUE(broken.out.ends_with(" OK, 1 WARN, 1 FAIL: the next pass cannot work as set up\n")) << broken.out;
}

// Whether out has a line that starts with verdict and ends with text.
bool HasLine(const std::string& out, const std::string& verdict, const std::string& text) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(verdict + " ") && line.ends_with(text)) return true;
  return false;
}

// A client library put beside the program in a folder every user can write is not loaded: the
// check says why, and names the folder.
TEST_F(CheckProgram, ALibraryInAFolderOthersCanWriteIsNotLoaded) {
  std::filesystem::copy_file(std::string(VELQUOR_ORACLE_STANDIN_DIR) + "/libclntsh.so", folder.File("libclntsh.so"));
  chmod(folder.path().c_str(), 0777);
  const ChildProcess::Result open = Check("");
  EXPECT_EQ(open.exit_code, 1) << open.out << open.err;
  EXPECT_TRUE(HasLine(open.out, "FAIL",
                      "The Oracle client library could not be loaded: " + folder.File("libclntsh.so") +
                          ": not loaded, since every user can write " + folder.path()))
      << open.out;
  EXPECT_TRUE(HasLine(open.out, "FAIL",
                      folder.path() + " (its folder): every user can write it; make it writable by root alone"))
      << open.out;

  chmod(folder.path().c_str(), 0755);
  const ChildProcess::Result closed = Check("");
  EXPECT_EQ(closed.exit_code, 0) << closed.out << closed.err;
  EXPECT_TRUE(HasLine(closed.out, "OK", "Oracle client's folder: root alone can write them")) << closed.out;
}

// The check changes nothing: Ctrl+C or a SIGTERM ends it at once, even while a database host
// keeps it waiting.
TEST_F(CheckProgram, AnInterruptEndsItAtOnce) {
  for (const auto& [signal, exit_code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    testing::SilentPeer firebird_host;
    WriteSettings(firebird_host.FirebirdPath());
    chmod(folder.File("Velquor.ini").c_str(), 0600);
    ChildProcess check(program_, {"/CHECK"}, Environment(VELQUOR_ORACLE_STANDIN_DIR), folder.path());
    ASSERT_TRUE(firebird_host.AwaitClient()) << signal;
    check.Signal(signal);
    EXPECT_EQ(check.Wait().exit_code, exit_code) << signal;
  }
}

// Root's check opens no database another user owns through the embedded engine: its Firebird
// line fails, naming the owner and the check run as that user.
TEST_F(CheckProgram, RootChecksAnotherUsersEmbeddedDatabaseOnlyAsThatUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the database to another user";
  ASSERT_EQ(chown(firebird.File().c_str(), 65534, static_cast<gid_t>(-1)), 0);
  WriteSettings(firebird.File());
  chmod(folder.File("Velquor.ini").c_str(), 0600);
  const ChildProcess::Result result = Check(VELQUOR_ORACLE_STANDIN_DIR);
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_TRUE(HasLine(result.out, "FAIL", "belongs to nobody: root does not open another user's database through "
                                          "the embedded engine, which would run what that user put in it as root. "
                                          "Run it as that user: runuser -u nobody -- " + program_ + " /CHECK"))
      << result.out;
}

// The next pass finds the Oracle client as the installed unit tells the service, whatever this
// shell has: the check uses the unit's values and says so.
TEST_F(CheckProgram, UsesTheOracleClientOfTheInstalledUnit) {
  std::filesystem::create_directory(units_);
  const std::string unit = units_ + "/QVServicoIntegrador.service";
  const std::string service_line = "Oracle and Firebird clients found as the service finds them, with the values of " + unit + ": ";

  testing::WriteFileBytes(unit, std::string("[Service]\nType=notify\nEnvironment=\"LD_LIBRARY_PATH=") +
                                    VELQUOR_ORACLE_STANDIN_DIR + "\"\nExecStart=/opt/velquor/bin/Velquor\n");
  const ChildProcess::Result found = Check("");
  EXPECT_EQ(found.exit_code, 0) << found.out << found.err;
  EXPECT_TRUE(found.out.starts_with(service_line + "ORACLE_HOME not set, LD_LIBRARY_PATH=" +
                                    VELQUOR_ORACLE_STANDIN_DIR + ", FIREBIRD not set\n"))
      << found.out;

  // A unit without the client's folder: the service would not find it, whatever this shell has.
  testing::WriteFileBytes(unit, "[Service]\nType=notify\nExecStart=/opt/velquor/bin/Velquor\n");
  const ChildProcess::Result missing = Check(VELQUOR_ORACLE_STANDIN_DIR);
  EXPECT_EQ(missing.exit_code, 1) << missing.out << missing.err;
  EXPECT_TRUE(missing.out.starts_with(service_line + "ORACLE_HOME not set, LD_LIBRARY_PATH not set, FIREBIRD not set\n")) << missing.out;
  EXPECT_NE(missing.out.find("\nFAIL  Oracle client library  "), std::string::npos) << missing.out;
}

// The package's unit with the drop-in that names the client's folder: the check finds the client
// as the service does, and names both files.
TEST_F(CheckProgram, UsesTheOracleClientOfThePackagesUnitWithItsDropIn) {
  std::filesystem::create_directories(packaged_);
  const std::string unit = packaged_ + "/QVServicoIntegrador.service";
  // Run as root, as this test's settings file is root's alone: the sandbox's own test says what a
  // service user could not read.
  testing::WriteFileBytes(unit, "[Service]\nType=notify\nExecStart=/opt/velquor/bin/Velquor\n");
  const ChildProcess::Result without = Check(VELQUOR_ORACLE_STANDIN_DIR);
  EXPECT_EQ(without.exit_code, 1) << without.out << without.err;
  EXPECT_TRUE(without.out.starts_with("Oracle and Firebird clients found as the service finds them, with the values of " + unit +
                                      ": ORACLE_HOME not set, LD_LIBRARY_PATH not set, FIREBIRD not set\n"))
      << without.out;

  const std::string drop_ins = units_ + "/QVServicoIntegrador.service.d";
  std::filesystem::create_directories(drop_ins);
  testing::WriteFileBytes(drop_ins + "/oracle.conf",
                          std::string("[Service]\nEnvironment=LD_LIBRARY_PATH=") + VELQUOR_ORACLE_STANDIN_DIR + "\n");
  const ChildProcess::Result with = Check("");
  EXPECT_EQ(with.exit_code, 0) << with.out << with.err;
  EXPECT_TRUE(with.out.starts_with("Oracle and Firebird clients found as the service finds them, with the values of " + unit +
                                   " and its drop-in " + drop_ins + "/oracle.conf: ORACLE_HOME not set, LD_LIBRARY_PATH=" +
                                   VELQUOR_ORACLE_STANDIN_DIR + ", FIREBIRD not set\n"))
      << with.out;
}

// The check opens the database with the engine the service's unit gives it (FIREBIRD=, the
// client's folder), not the shell's: with a drop-in naming a client folder without an engine,
// the Firebird line fails as the service's pass would.
TEST_F(CheckProgram, OpensTheDatabaseWithTheEngineOfTheInstalledUnit) {
  const testing::FirebirdTestDatabase database(testing::FirebirdTestDatabase::Maker::kEmbeddedEngine);
  WriteSettings(database.File());
  chmod(folder.File("Velquor.ini").c_str(), 0600);
  const testing::ScratchFolder scratch;
  const std::string engineless = testing::MakeFirebirdClientRoot(scratch, false, "");
  std::filesystem::create_directories(packaged_);
  const std::string unit = packaged_ + "/QVServicoIntegrador.service";
  testing::WriteFileBytes(unit, std::string("[Service]\nType=notify\nEnvironment=\"LD_LIBRARY_PATH=") +
                                    VELQUOR_ORACLE_STANDIN_DIR + "\"\nExecStart=/opt/velquor/bin/Velquor\n");
  const ChildProcess::Result own = Check("");
  EXPECT_EQ(own.exit_code, 0) << own.out << own.err;

  const std::string drop_ins = units_ + "/QVServicoIntegrador.service.d";
  std::filesystem::create_directories(drop_ins);
  testing::WriteFileBytes(drop_ins + "/firebird.conf", "[Service]\nEnvironment=FIREBIRD=" + engineless + "\n");
  const ChildProcess::Result engine = Check("");
  EXPECT_EQ(engine.exit_code, 1) << engine.out << engine.err;
  EXPECT_TRUE(engine.out.starts_with("Oracle and Firebird clients found as the service finds them, with the values of " +
                                     unit + " and its drop-in " + drop_ins + "/firebird.conf: ORACLE_HOME not set, "
                                     "LD_LIBRARY_PATH=" + VELQUOR_ORACLE_STANDIN_DIR + ", FIREBIRD=" + engineless + "\n"))
      << engine.out;
  EXPECT_NE(engine.out.find("has no embedded engine: install it"), std::string::npos) << engine.out;
}

// A drop-in names a client folder that another user can write (the service's user, say): root's
// check does not run again with it, so the loader takes nothing from there, and the client's line
// fails naming the folder.
TEST_F(CheckProgram, RootUsesNoLibraryFolderOfTheUnitThatAnotherUserCanWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "the rule is root's";
  testing::ScratchFolder client;
  std::filesystem::copy_file(std::string(VELQUOR_ORACLE_STANDIN_DIR) + "/libclntsh.so", client.File("libclntsh.so"));
  ASSERT_EQ(chown(client.path().c_str(), 65534, 65534), 0);
  const std::string place = client.path().substr(0, client.path().size() - 1);
  std::filesystem::create_directories(packaged_);
  const std::string unit = packaged_ + "/QVServicoIntegrador.service";
  testing::WriteFileBytes(unit, "[Service]\nType=notify\nExecStart=/opt/velquor/bin/Velquor\n");
  const std::string drop_ins = units_ + "/QVServicoIntegrador.service.d";
  std::filesystem::create_directories(drop_ins);
  testing::WriteFileBytes(drop_ins + "/oracle.conf", "[Service]\nEnvironment=LD_LIBRARY_PATH=" + place + "\n");

  const ChildProcess::Result refused = Check(VELQUOR_ORACLE_STANDIN_DIR);
  EXPECT_EQ(refused.exit_code, 1) << refused.out << refused.err;
  const std::string refusal = "not loaded by root from " + place + " (LD_LIBRARY_PATH), since user nobody can write " + place;
  EXPECT_TRUE(refused.out.starts_with("Oracle and Firebird clients NOT looked for as the service finds them (" + unit + " and its drop-in " +
                                      drop_ins + "/oracle.conf: ORACLE_HOME not set, LD_LIBRARY_PATH=" + place +
                                      ", FIREBIRD not set): " + refusal + "\n"))
      << refused.out;
  EXPECT_TRUE(HasLine(refused.out, "FAIL", "The Oracle client library could not be loaded: " + refusal)) << refused.out;
}

}  // namespace
}  // namespace velquor
