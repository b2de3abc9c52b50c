#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "integration/pass/pass_lock.h"
#include "service/supervision/run_once.h"
#include "tests/service/child_process.h"
#include "tests/service/program_in_folder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/small_file_system.h"

namespace velquor {
namespace {

using testing::ChildProcess;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

class OnceExitCode;

// One way a /ONCE can end: what the folder holds, the exit code, and standard error as a
// pattern in which <folder> stands for the program's folder.
struct OnceCase {
  const char* name;
  std::function<void(OnceExitCode&)> set_up;
  int exit_code;
  std::string err;
};

class OnceExitCode : public testing::ProgramInFolder, public ::testing::WithParamInterface<OnceCase> {
 public:
  using ProgramInFolder::AddPending;
  using ProgramInFolder::dir_;
  using ProgramInFolder::firebird_;
  using ProgramInFolder::kTable;
  using ProgramInFolder::LogPath;
  using ProgramInFolder::oracle_;
  using ProgramInFolder::WriteSettings;

  void SetPassword(const std::string& password) {
    const std::string ini = dir_.File("Velquor.ini");
    std::string text = ReadFileBytes(ini);
    text.replace(text.find("SS=senha"), 8, "SS=" + password);
    WriteFileBytes(ini, text);
  }

  std::unique_ptr<std::optional<PassLock>> held_lock;
  std::optional<testing::SmallFileSystem> small_disk;
};

void PrintTo(const OnceCase& c, std::ostream* out) { *out << c.name; }

std::string Escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

TEST_P(OnceExitCode, TellsAScriptHowThePassWentAndSaysWhyOnStandardError) {
  const OnceCase& c = GetParam();
  c.set_up(*this);
  if (IsSkipped()) return;
  const ChildProcess::Result result = ChildProcess::Run(program_, {"/ONCE"}, Environment(""), dir_.File("once-"));
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  const std::string err = std::regex_replace(c.err, std::regex("<folder>"), Escaped(dir_.path()));
  EXPECT_TRUE(std::regex_match(result.err, std::regex(err))) << result.err;
}

void AddTooLong(OnceExitCode& t) {  // DADOS holds at most 500 characters: this row fails
  t.oracle_.Run(std::string("INSERT INTO ") + OnceExitCode::kTable +
                " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('I', '" + std::string(501, 'L') + "', 'T', '1', 'A')");
}

const OnceCase kCases[] = {
    {"RowsDelivered", [](OnceExitCode& t) { t.AddPending("d", 3); }, kOncePassClean, ""},
    {"NothingPending", [](OnceExitCode&) {}, kOncePassClean, ""},
    {"RowsFailed",
     [](OnceExitCode& t) {
       t.AddPending("d", 2);
       AddTooLong(t);
     },
     kOnceRowsFailed,
     "1 of 3 rows failed and stay pending: their error texts are in ERRO of tarsinel\\.\"INTERFACE_ORCL\" and in "
     "<folder>LogQVIntegracao\\.txt\n"},
    {"OracleRefusesTheLogin",
     [](OnceExitCode& t) {
       t.AddPending("d", 1);
       t.SetPassword("errada");
     },
     kOnceCouldNotConnect,
     "Could not connect to Oracle \\(ORACLE=<folder>oracle\\.db\\): ORA-01017: invalid username/password; logon "
     "denied\n"},
    {"FirebirdDatabaseMissing",
     [](OnceExitCode& t) {
       t.AddPending("d", 1);
       t.WriteSettings(t.dir_.File("nao-ha.fdb"));
     },
     kOnceCouldNotConnect,
     "Could not connect to Firebird \\(FIREBIRD=<folder>nao-ha\\.fdb\\): I/O error during \"open\" operation for "
     "file \"<folder>nao-ha\\.fdb\"\n-Error while trying to open file\n-No such file or directory\n"},
    // Root's pass opens no database another user owns through the embedded engine: it says
    // whose it is and how to run the pass as that user.
    {"RootAndAnotherUsersEmbeddedDatabase",
     [](OnceExitCode& t) {
       if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the database to another user";
       t.AddPending("d", 1);
       ASSERT_EQ(chown(t.firebird_.File().c_str(), 65534, static_cast<gid_t>(-1)), 0);
       t.WriteSettings(t.firebird_.File());
     },
     kOnceCouldNotConnect,
     "Could not connect to Firebird \\(FIREBIRD=/.*\\.fdb\\): The Firebird database /.*\\.fdb belongs to nobody: "
     "root does not open another user's database through the embedded engine, which would run what that user put "
     "in it as root\\. Run it as that user: runuser -u nobody -- <folder>Velquor /ONCE\n"},
    // Settings read as their defaults when the file is missing: no database named, none opens.
    {"NoSettings",
     [](OnceExitCode& t) {
       t.AddPending("d", 1);
       std::filesystem::remove(t.dir_.File("Velquor.ini"));
     },
     kOnceCouldNotConnect,
     "Could not connect to Oracle \\(ORACLE=\\): ORA-12154: TNS:could not resolve the connect identifier "
     "specified\n"},
    {"AnotherPassRunning", [](OnceExitCode& t) {
       t.held_lock = std::make_unique<std::optional<PassLock>>(PassLock::TryTake(t.dir_.path()));
     }, kOnceCouldNotRun,
     "Integração de outro processo em andamento\n"},
    {"JournalUnreadable", [](OnceExitCode& t) { WriteFileBytes(t.dir_.File("Velquor.entregas"), "bad line\n"); },
     kOnceCouldNotRun,
     "Delivery journal <folder>Velquor\\.entregas: line 1 is not a delivery record; no row is delivered until it is "
     "repaired: .*\n"},
    {"LogOnAFullDisk",
     [](OnceExitCode& t) {
       t.small_disk.emplace(t.dir_.File("disk"));
       if (!t.small_disk->Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
       WriteFileBytes(t.small_disk->path() + "LogQVIntegracao.txt", "");
       std::filesystem::create_symlink(t.small_disk->path() + "LogQVIntegracao.txt", t.LogPath());
       t.small_disk->Fill();
     },
     kOnceCouldNotRun, "I/O error 28 \\(<folder>LogQVIntegracao\\.txt: No space left on device\\)\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OnceExitCode, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OnceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velquor
