// The program laid out as the package lays it out: a program folder of root's that the service's
// user may not write, and beside the program links to its settings, log, locks and delivery
// journal in a folder of that user; the passes run as that user, and as root in between (an
// administrator's /ONCE).

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/pass/delivery_journal.h"
#include "tests/service/child_process.h"
#include "tests/service/program_in_folder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/journal_records.h"

namespace velquor {
namespace {

using testing::ChildProcess;
namespace fs = std::filesystem;

constexpr uid_t kServiceUser = 64071;  // an id no account has: the service's user of this test

class PackageLayout : public testing::ProgramInFolder {
 protected:
  // The files beside the program that are links into the service user's folder.
  const std::vector<std::string> kLinked = {"Velquor.ini", "LogQVIntegracao.txt", "LogQVIntegracao.txt.lock",
                                            "Velquor.lock", kDeliveryJournalFileName};

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to lay the folders out and run the program as another user";
    // dir_ is the service user's folder (/var/opt/velquor), bin_ the program's (/opt/velquor/bin).
    ASSERT_EQ(chown(dir_.path().c_str(), kServiceUser, kServiceUser), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0750), 0);
    ASSERT_EQ(chown(oracle_file_.c_str(), kServiceUser, kServiceUser), 0);
    ASSERT_EQ(chown(dir_.File("Velquor.ini").c_str(), 0, kServiceUser), 0);
    ASSERT_EQ(chmod(dir_.File("Velquor.ini").c_str(), 0640), 0);
    ASSERT_EQ(chmod(bin_.path().c_str(), 0755), 0);
    fs::rename(program_, Program());
    for (const std::string& name : kLinked) ASSERT_EQ(symlink(dir_.File(name).c_str(), bin_.File(name).c_str()), 0);
  }

  std::string Program() const { return bin_.File("Velquor"); }

  ChildProcess::Result Once(uid_t user) {
    ChildProcess::Options options = Environment("");
    if (user != 0) options.user = user;
    return ChildProcess::Run(Program(), {"/ONCE"}, options, capture_.path());
  }

  // Every link still a link into the service user's folder, and nothing else beside the program;
  // every file there the service user's.
  void ExpectLayoutKept(const std::string& context) {
    for (const std::string& name : kLinked) {
      EXPECT_TRUE(fs::is_symlink(bin_.File(name))) << context << ": " << name;
      EXPECT_EQ(fs::read_symlink(bin_.File(name)), dir_.File(name)) << context << ": " << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(bin_.path()), fs::directory_iterator()),
              static_cast<ptrdiff_t>(kLinked.size() + 1))
        << context;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
      struct stat st {};
      ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
      EXPECT_NE(entry.path().extension(), ".tmp") << context;
      if (entry.path().filename() != "Velquor.ini") {
        EXPECT_EQ(st.st_uid, kServiceUser) << context << ": " << entry.path();
      }
    }
  }

  testing::ScratchFolder bin_;
  testing::ScratchFolder capture_;
};

// An older version's journal, left with a committed record whose "X" Oracle refuses, keeps that
// record open while the passes go on: the journal is compacted with that record in it, by the
// service's user (who may not write the program's folder) and by root (who may), and must stay
// behind its link either way.
TEST_F(PackageLayout, AnOpenRecordSurvivesCompactionBehindTheLinksAndEveryRowIsDeliveredOnce) {
  for (const uid_t compacting : {kServiceUser, uid_t{0}}) {
    const std::string round = compacting == 0 ? "root" : "service user";
    SCOPED_TRACE(round);
    AddPending(round + "-", 3);
    oracle_.FailUpdates(kTable, "NEW.DADOS = '" + round + "-1' AND NEW.STATUS = 'X'", "ORA-20001: mark refused");

    ChildProcess::Result result = Once(kServiceUser);  // stored, its "X" refused: the pass ends there
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.err.find("ORA-20001: mark refused"), std::string::npos) << result.err;
    // What an older version kept of that delivery: a record in the journal, no proof in Firebird.
    const auto proof = firebird_.Query("SELECT ROWID_ORIGEM, IMPRESSAO, NRECNO FROM VELQUOR_ENTREGAS");
    ASSERT_EQ(proof.size(), 1u);
    const std::string record = "C " + *proof[0].at("NRECNO") + " " + *proof[0].at("ROWID_ORIGEM") + " " +
                               *proof[0].at("IMPRESSAO") + "\n";
    firebird_.Execute({"DELETE FROM VELQUOR_ENTREGAS"});
    {
      std::ofstream journal(dir_.File("Velquor.entregas"));  // the service's own, as it kept it
      journal << record;
    }
    result = Once(compacting);  // the record stays open, the next row is delivered and settled
    EXPECT_EQ(result.exit_code, 0) << result.err << Log();
    EXPECT_NE(Log().find(" Erro ao acertar entrega "), std::string::npos) << Log();
    const std::string journal = testing::JournalRecords(dir_.path());
    EXPECT_TRUE(journal.starts_with("C ")) << journal;
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 1) << journal;
    ExpectLayoutKept("after the compaction");

    oracle_.Run("DROP TRIGGER standin_fail_0");
    result = Once(kServiceUser);
    EXPECT_EQ(result.exit_code, 0) << result.err << Log();
    ExpectEveryRowDeliveredOnce(round);
    EXPECT_EQ(testing::JournalRecords(dir_.path()), "");
    ExpectLayoutKept("after the settlement");
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace velquor
