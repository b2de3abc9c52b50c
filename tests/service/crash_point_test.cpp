// Exactly-once delivery at every moment a crash can hit a pass: /ONCE killed as it enters each of
// its calls that write, sync or rename (and, against a server, each message to the server and each
// answer read from it), then plain passes until nothing is pending, with a reader that consumes
// TMP_INTEGRACAO before each of them (it deletes every row, as reading software may once it has
// processed them). After each crash every row must be marked "X" and stored exactly once, counting
// the rows the reader took, and no proof of a delivery or journal record be left open.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/text_encoding.h"
#include "tests/service/child_process.h"
#include "tests/service/program_in_folder.h"
#include "tests/service/traced_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/volatile_disk.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;

// The calls through which a pass leaves its traces in files: the log, the journal, the lock files,
// the stand-in Oracle's database and, for the embedded engine, the Firebird database.
const std::vector<std::string> kFileCalls = {"write", "pwrite64",  "pwritev",  "fdatasync",
                                             "fsync", "rename",    "renameat", "renameat2"};
// And through which it talks to a Firebird server: a kill before a commit's message leaves the row
// uncommitted, one before its answer leaves it committed without the pass knowing.
const std::vector<std::string> kServerCalls = {"sendto", "recvfrom"};

constexpr int kMostPassesAfterACrash = 5;

struct Variant {
  const char* name;
  bool server;  // FIREBIRD names the database through the test server, else as a file
  // The program's folder (and, for the embedded engine, its database) on a disk that keeps only
  // what was synced: each crash is a power cut as well, the disk back to its durable state.
  bool power_cut;
  // Oracle refuses the "X" of one row in the crashed run and the first pass after it: its delivery
  // stays unsettled over passes, its proof in Firebird, while the rows after it come in later ones.
  bool refused_x = false;
  // The disk's names also become durable with a sync of the file they lead to, as on ext4.
  bool ext4 = false;
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

// A pending row, known by its VERSAO.
struct Pending {
  const char* versao;
  const char* what;
  std::optional<std::string> dados;
};

std::string FiveHundredCharacters() {
  std::string text;
  while (text.size() < 500) text += "0123456789";
  return text;
}

const std::vector<Pending> kPending = {
    {"1", "plain ASCII", "plain ascii text"},
    {"2", "Latin-1", "Preço da ação"},
    {"3", "a euro sign, outside Latin-1", "Preço 10 €"},
    {"4", "curly quotes and an en dash, outside Latin-1", "“assim” – ok"},
    {"5", "NULL", std::nullopt},
    {"6", "500 characters, the column's maximum", FiveHundredCharacters()},
};

std::string What(const std::string& versao) {
  for (const Pending& row : kPending) {
    if (versao == row.versao) return row.what;
  }
  return "no such source row";
}

// How often a row was stored, and what DADOS holds in each.
std::string Stored(const std::vector<std::string>& dados) {
  std::string text = "stored " + std::to_string(dados.size()) + " times, DADOS";
  for (const std::string& d : dados) text += (&d == &dados.front() ? " \"" : ", \"") + d + "\"";
  return text;
}

class CrashPoints : public testing::ProgramInFolder, public ::testing::WithParamInterface<Variant> {
 protected:
  void SetUp() override {
    if (!GetParam().server && !testing::FirebirdTestDatabase::EmbeddedEngineOpensIt())
      GTEST_SKIP() << "the embedded engine cannot open a database of this Firebird server";
    if (GetParam().power_cut) {
      if (const std::string why = testing::VolatileDisk::Unavailable(); !why.empty()) GTEST_SKIP() << why;
      // The program alone in the disk's folder, its Oracle (another host) off it; an embedded
      // database on it, where the test server still reaches it through a link.
      std::filesystem::create_directory(disk_folder_);
      chmod(disk_folder_.c_str(), 0755);
      std::filesystem::copy_file(program_, folder_ + "Velquor");
      if (!GetParam().server) {
        std::filesystem::rename(firebird_.File(), folder_ + "velquor.fdb");
        std::filesystem::create_symlink(folder_ + "velquor.fdb", firebird_.File());
      }
    }
    WriteSettings(GetParam().server ? firebird_.ServerPath() : Database());
    if (GetParam().power_cut) std::filesystem::rename(dir_.File("Velquor.ini"), folder_ + "Velquor.ini");
    std::string script;
    for (const Pending& row : kPending) {
      script += std::string("INSERT INTO ") + kTable + " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', " +
                (row.dados ? "'" + *row.dados + "'" : "NULL") + ", 'T', '" + row.versao + "', 'A');\n";
    }
    oracle_.Run(script);
    // The reader's deletes, kept where the audit counts them.
    firebird_.RunSql(
        "CREATE TABLE LIDAS (VERSAO VARCHAR(10), DADOS VARCHAR(500) CHARACTER SET ISO8859_1);\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER TMP_INTEGRACAO_LIDA FOR TMP_INTEGRACAO AFTER DELETE AS\n"
        "BEGIN INSERT INTO LIDAS (VERSAO, DADOS) VALUES (OLD.VERSAO, OLD.DADOS); END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n");
  }

  // Before each run the state before the first pass: the rows pending, TMP_INTEGRACAO empty with
  // its key sequence restarted (one database for all the runs: a new one costs a second), and
  // none of the files the program makes beside it. Throws when a killed pass's connection stays.
  void Reset() {
    WaitForKilledConnections();
    firebird_.Execute({"DELETE FROM TMP_INTEGRACAO", "DELETE FROM LIDAS", "DELETE FROM VELQUOR_ENTREGAS",
                       "ALTER SEQUENCE SEQ_TMP_INTEGRACAO RESTART"});
    oracle_.Run(std::string("UPDATE ") + kTable + " SET STATUS = 'A', ERRO = NULL");
    for (const char* name : {"Velquor.entregas", "Velquor.entregas.tmp", "LogQVIntegracao.txt", "Velquor.lock",
                             "LogQVIntegracao.txt.lock"}) {
      std::filesystem::remove(folder_ + name);
    }
    if (GetParam().power_cut) SyncFolder();  // all of it durable as the disk comes
    oracle_.Run("DROP TRIGGER IF EXISTS standin_fail_0");
    if (GetParam().refused_x) oracle_.FailUpdates(kTable, "NEW.VERSAO = '3' AND NEW.STATUS = 'X'", kRefusal);
  }

  static constexpr const char* kRefusal = "ORA-20001: X recusado";
  // How the pass without a crash ends: with the refused "X", /ONCE's exit code for a failed pass.
  int ExitCodeOfThePass() const { return GetParam().refused_x ? 1 : 0; }

  // The database as FIREBIRD names it to the embedded engine.
  std::string Database() const { return GetParam().power_cut ? folder_ + "velquor.fdb" : firebird_.File(); }
  std::string Program() const { return folder_ + "Velquor"; }
  std::string FolderLog() const { return Windows1252ToUtf8(testing::ReadFileBytes(folder_ + "LogQVIntegracao.txt")); }
  void SyncFolder() const {
    const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) throw std::runtime_error("cannot sync " + folder_);
    close(fd);
  }

  // One run of the program as the crash point has it: killed at the k-th call of syscall, on the
  // disk that loses what was not synced when the variant cuts the power.
  ChildProcess::Result RunKilled(const std::string& syscall, int k) {
    std::optional<testing::VolatileDisk> disk;
    if (GetParam().power_cut) disk.emplace(disk_folder_, NameRule());
    ChildProcess::Result crashed =
        testing::RunKilledAtCall(Program(), {"/ONCE"}, Environment(""), dir_.path(), syscall, k);
    if (disk) disk->Cut();
    return crashed;
  }

  testing::VolatileDisk::NameRule NameRule() const {
    return GetParam().ext4 ? testing::VolatileDisk::NameRule::kExt4 : testing::VolatileDisk::NameRule::kFolderSync;
  }

  const std::string disk_folder_ = dir_.File("disk");
  // Where the program and its files lie: on the disk, or in the test's folder.
  const std::string folder_ = GetParam().power_cut ? disk_folder_ + "/" : dir_.path();

  // The server lets a killed pass's connection go (rolling its transaction back, or ending a
  // commit it had received) once it notices the end of the socket: the next pass comes after, as
  // it would minutes later in the service, and no late commit can land after a reset.
  void WaitForKilledConnections() {
    if (!firebird_.OtherAttachmentsGone(60s)) throw std::runtime_error("a killed pass's connection stays a minute");
  }

  // Plain passes as the service runs them after a crash: one at least (a record left open with
  // every row marked is settled by it), more while rows are pending. What each said, for a failure.
  std::string PassesUntilNothingPending() {
    std::string told;
    for (int pass = 1; pass <= kMostPassesAfterACrash; ++pass) {
      if (pass == 2) oracle_.Run("DROP TRIGGER IF EXISTS standin_fail_0");  // Oracle takes the "X" again
      firebird_.Execute({"DELETE FROM TMP_INTEGRACAO"});  // the reader has processed what it found
      const ChildProcess::Result result = ChildProcess::Run(Program(), {"/ONCE"}, Environment(""), dir_.File("after-"));
      told += "pass " + std::to_string(pass) + " after the crash: exit code " + std::to_string(result.exit_code) +
              (result.err.empty() ? "" : ", " + result.err) + "\n";
      const auto pending = oracle_.Query(std::string("SELECT COUNT(*) FROM ") + kTable + " WHERE STATUS = 'A'");
      if (pending.at(0).at(0) == "0") break;
    }
    return told;
  }

  // What breaks the promise, a line each; empty when every row is marked "X" and stored once (in
  // TMP_INTEGRACAO or taken by the reader) and no proof or journal record is left open.
  std::string Broken() {
    std::map<std::string, std::vector<std::string>> stored;  // DADOS by VERSAO
    for (const char* table : {"TMP_INTEGRACAO", "LIDAS"}) {
      for (const auto& row : firebird_.Query(std::string("SELECT VERSAO, DADOS FROM ") + table)) {
        stored[row.at("VERSAO").value_or("<null>")].push_back(row.at("DADOS").value_or("<null>"));
      }
    }
    std::string broken;
    for (const auto& row : oracle_.Query(std::string("SELECT VERSAO, STATUS, ERRO FROM ") + kTable)) {
      const std::string versao = row.at(0).value_or("<null>");
      const std::string status = row.at(1).value_or("<null>");
      const std::vector<std::string> dados = stored[versao];
      stored.erase(versao);
      const std::string named = "VERSAO " + versao + " (" + What(versao) + "): ";
      if (status == "X" && dados.empty()) broken += named + "marked X, not stored\n";
      if (status != "X") broken += named + "status " + status + (row.at(2) ? ", ERRO " + *row.at(2) : "") + "\n";
      if (dados.size() > 1) broken += named + Stored(dados) + "\n";
    }
    for (const auto& [versao, dados] : stored) broken += "VERSAO " + versao + ", no such source row: " + Stored(dados) + "\n";
    std::istringstream journal(testing::ReadFileBytes(folder_ + "Velquor.entregas"));
    for (std::string line; std::getline(journal, line);) {
      if (line.starts_with("A ") || line.starts_with("C ")) broken += "journal record still open: " + line + "\n";
    }
    for (const auto& row : firebird_.Query("SELECT ROWID_ORIGEM, NRECNO FROM VELQUOR_ENTREGAS")) {
      broken += "proof left: ROWID " + row.at("ROWID_ORIGEM").value_or("") + ", NRECNO " + row.at("NRECNO").value_or("") +
                "\n";
    }
    return broken;
  }
};

TEST_P(CrashPoints, AKillAtAnyCallThatWritesSyncsRenamesOrTalksToTheServerDeliversEveryRowOnce) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> syscalls = kFileCalls;
  if (GetParam().server) syscalls.insert(syscalls.end(), kServerCalls.begin(), kServerCalls.end());

  // The first attachment to a new database has the embedded engine do work of its own in a second
  // thread: a first pass takes it, so that the counted run starts as the crash runs do.
  Reset();
  ChildProcess::Run(Program(), {"/ONCE"}, Environment(""), dir_.File("first-"));
  Reset();
  std::map<std::string, testing::SyscallCalls> listed;
  {
    std::optional<testing::VolatileDisk> disk;
    if (GetParam().power_cut) disk.emplace(disk_folder_, NameRule());
    listed = testing::ListSyscalls(Program(), {"/ONCE"}, Environment(""), dir_.path(), syscalls, ExitCodeOfThePass());
  }
  const std::string passes = PassesUntilNothingPending();
  ASSERT_EQ(Broken(), "") << "the pass without a crash\n" << passes << FolderLog();
  // strace counts each thread's calls on its own, and a kill at k hits the first thread to reach
  // its k-th call: k up to the busiest thread's count reaches every call of the pass's own thread.
  // The embedded engine's garbage collector (a thread of its own, cleaning up the proofs a pass
  // dropped) writes pages too: a kill lands in its writes only where it gets to its k-th first.
  for (const std::string& syscall : syscalls) {
    if (listed.at(syscall).threads > 1)
      std::cout << syscall << " is made by " << listed.at(syscall).threads << " threads, "
                << listed.at(syscall).busiest << " calls by the busiest of them\n";
  }

  // Each crash point: the run killed at the k-th call of one system call, before the call acts.
  struct Explored {
    int points = 0;
    int killed = 0;  // runs that reached their crash point, the others ended on their own
  };
  std::map<std::string, Explored> explored;
  std::vector<std::string> failed;
  for (const std::string& syscall : syscalls) {
    const std::vector<std::string>& calls = listed.at(syscall).calls;
    for (int k = 1; k <= listed.at(syscall).busiest; ++k) {
      const std::string point = syscall + " #" + std::to_string(k);
      Reset();
      const ChildProcess::Result crashed = RunKilled(syscall, k);
      ++explored[syscall].points;
      if (crashed.exit_code == -1) ++explored[syscall].killed;
      WaitForKilledConnections();
      const std::string passes = PassesUntilNothingPending();
      const std::string broken = Broken();
      if (!broken.empty()) {
        failed.push_back(point);
        ADD_FAILURE() << GetParam().name << ", killed at " << point << " (in the run without a crash "
                      << calls[k - 1] << "):\n"
                      << broken << passes << "The activity log:\n"
                      << FolderLog();
      }
    }
  }

  // A point whose run ended on its own tested nothing: the injection must reach most of the points
  // the run without a crash listed (a run may make a few calls fewer than that one did).
  for (const std::string& syscall : syscalls) {
    EXPECT_GE(explored[syscall].killed * 4, explored[syscall].points * 3)
        << syscall << ": " << explored[syscall].killed << " of " << explored[syscall].points << " runs killed";
  }
  std::cout << GetParam().name << ": crash points explored per system call (runs killed there):";
  int points = 0;
  for (const std::string& syscall : syscalls) {
    std::cout << " " << syscall << " " << explored[syscall].points << " (" << explored[syscall].killed << ")";
    points += explored[syscall].points;
  }
  std::cout << "; " << points << " in all, " << failed.size() << " failed";
  for (const std::string& point : failed) std::cout << (&point == &failed.front() ? ": " : ", ") << point;
  std::cout << "; " << std::fixed << std::setprecision(1)
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
}

const Variant kVariants[] = {
    {"EmbeddedEngine", false, false},
    {"Server", true, false},
    {"EmbeddedEnginePowerCut", false, true},
    {"ServerPowerCut", true, true},
    {"EmbeddedEnginePowerCutRefusedX", false, true, true},
    {"EmbeddedEnginePowerCutExt4", false, true, false, true},
    {"ServerRefusedX", true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Firebird, CrashPoints, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

}  // namespace
}  // namespace velquor
