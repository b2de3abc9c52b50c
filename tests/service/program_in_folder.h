#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/oracle-standin/standin_database.h"
#include "tests/service/child_process.h"
#include "tests/support/firebird_test_database.h"
#include "tests/support/scratch_folder.h"

namespace velquor::testing {

// The service program in a scratch folder with real passes: a stand-in Oracle database and a
// fresh Firebird database on the test server, and a period of a third of a second.
class ProgramInFolder : public ::testing::Test {
 protected:
  static constexpr const char* kTable = "tarsinel.\"INTERFACE_ORCL\"";

  ProgramInFolder();

  void WriteSettings(const std::string& firebird);
  // count pending source rows, their DADOS the prefix and a number.
  void AddPending(const std::string& prefix, int count);
  // The program's environment: the test's, a notify socket unless empty, and a stand-in that
  // does not sync its commits to the disk (nothing here crashes the machine).
  ChildProcess::Options Environment(const std::string& notify_socket) const;
  std::string LogPath() const { return dir_.File("LogQVIntegracao.txt"); }
  std::string Log() const;
  // Waits until the log holds text; false after a minute.
  bool WaitForLog(const std::string& text) const;

  // Whether a row that failed in an earlier pass may keep its message once delivered.
  enum class EarlierErrors { kNone, kKept };
  // Every source row delivered once: marked "X" (without an error unless kKept), and stored
  // exactly once.
  void ExpectEveryRowDeliveredOnce(const std::string& context, EarlierErrors errors = EarlierErrors::kNone) {
    ExpectEveryRowDeliveredOnceInto({&firebird_}, context, errors);
  }
  // The same, each row stored exactly once in one of the databases named.
  void ExpectEveryRowDeliveredOnceInto(const std::vector<const FirebirdTestDatabase*>& databases,
                                       const std::string& context, EarlierErrors errors = EarlierErrors::kNone);

  ScratchFolder dir_;
  const std::string program_ = dir_.File("Velquor");
  const std::string oracle_file_ = dir_.File("oracle.db");
  oracle_standin::StandinDatabase oracle_{oracle_file_};
  FirebirdTestDatabase firebird_;
};

}  // namespace velquor::testing
