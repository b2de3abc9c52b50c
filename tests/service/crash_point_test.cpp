// Exactly-once delivery at every moment a crash can hit a pass: /ONCE killed as it enters each of
// its calls that write, sync or rename (and, against a server, each message to the server and each
// answer read from it), then plain passes until nothing is pending. After each crash every row must
// be marked "X" and stored exactly once, and the journal hold no open record.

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

#include "tests/service/child_process.h"
#include "tests/service/program_in_folder.h"
#include "tests/service/traced_run.h"
#include "tests/support/scratch_folder.h"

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
    WriteSettings(GetParam().server ? firebird_.ServerPath() : firebird_.File());
    std::string script;
    for (const Pending& row : kPending) {
      script += std::string("INSERT INTO ") + kTable + " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', " +
                (row.dados ? "'" + *row.dados + "'" : "NULL") + ", 'T', '" + row.versao + "', 'A');\n";
    }
    oracle_.Run(script);
  }

  // Before each run the state before the first pass: the rows pending, TMP_INTEGRACAO empty with
  // its key sequence restarted (one database for all the runs: a new one costs a second), and
  // none of the files the program makes beside it. Throws when a killed pass's connection stays.
  void Reset() {
    WaitForKilledConnections();
    firebird_.Execute({"DELETE FROM TMP_INTEGRACAO", "ALTER SEQUENCE SEQ_TMP_INTEGRACAO RESTART"});
    oracle_.Run(std::string("UPDATE ") + kTable + " SET STATUS = 'A', ERRO = NULL");
    for (const char* name : {"Velquor.entregas", "Velquor.entregas.tmp", "LogQVIntegracao.txt", "Velquor.lock",
                             "LogQVIntegracao.txt.lock"}) {
      std::filesystem::remove(dir_.File(name));
    }
  }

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
      const ChildProcess::Result result = ChildProcess::Run(program_, {"/ONCE"}, Environment(""), dir_.File("after-"));
      told += "pass " + std::to_string(pass) + " after the crash: exit code " + std::to_string(result.exit_code) +
              (result.err.empty() ? "" : ", " + result.err) + "\n";
      const auto pending = oracle_.Query(std::string("SELECT COUNT(*) FROM ") + kTable + " WHERE STATUS = 'A'");
      if (pending.at(0).at(0) == "0") break;
    }
    return told;
  }

  // What breaks the promise, a line each; empty when every row is marked "X" and stored once and
  // the journal holds no open record.
  std::string Broken() {
    std::map<std::string, std::vector<std::string>> stored;  // DADOS by VERSAO
    for (const auto& row : firebird_.Query("SELECT VERSAO, DADOS FROM TMP_INTEGRACAO")) {
      stored[row.at("VERSAO").value_or("<null>")].push_back(row.at("DADOS").value_or("<null>"));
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
    std::istringstream journal(testing::ReadFileBytes(dir_.File("Velquor.entregas")));
    for (std::string line; std::getline(journal, line);) {
      if (line.starts_with("A ") || line.starts_with("C ")) broken += "journal record still open: " + line + "\n";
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
  ChildProcess::Run(program_, {"/ONCE"}, Environment(""), dir_.File("first-"));
  Reset();
  const std::map<std::string, testing::SyscallCalls> listed =
      testing::ListSyscalls(program_, {"/ONCE"}, Environment(""), dir_.path(), syscalls);
  ASSERT_EQ(Broken(), "") << "the pass without a crash\n" << Log();
  // strace counts each thread's calls on its own: k up to the total reaches every call only while
  // one thread makes them all.
  for (const std::string& syscall : syscalls) {
    EXPECT_LE(listed.at(syscall).threads, 1) << syscall << " is made by " << listed.at(syscall).threads
                                             << " threads: a kill at k hits the first of them to reach its k-th "
                                                "call, and the calls of the others at the same k are never hit";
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
    for (int k = 1; k <= static_cast<int>(calls.size()); ++k) {
      const std::string point = syscall + " #" + std::to_string(k);
      Reset();
      const ChildProcess::Result crashed =
          testing::RunKilledAtCall(program_, {"/ONCE"}, Environment(""), dir_.path(), syscall, k);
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
                      << Log();
      }
    }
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
    {"EmbeddedEngine", false},
    {"Server", true},
};

INSTANTIATE_TEST_SUITE_P(Firebird, CrashPoints, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

}  // namespace
}  // namespace velquor
