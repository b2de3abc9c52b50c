// What a pass tells of itself beyond its log: the service's status line and its figures read it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/pass/delivery_journal.h"
#include "tests/integration/pass/pass_fixture.h"
#include "tests/support/error_text.h"

namespace velquor {
namespace {

// A pass whose settings may name a figures file, which is what has it count the pending rows.
class FiguresSetup : public testing::PassFixture {
 public:
  void NameFiguresFile() {
    const std::string ini = folder.File("Velquor.ini");
    testing::WriteFileBytes(ini, testing::ReadFileBytes(ini) + "ARQUIVO_METRICAS=velquor.prom\r\n");
  }
  const PassSummary& Last() const { return pass.UltimaPassagem(); }
};

class Summary : public ::testing::Test, public FiguresSetup {};

// Rows delivered, failed and skipped for a delivery that stays open, then the open one settled;
// after each pass what is still pending, and with an error text.
TEST_F(Summary, CountsTheRowsAndTheUnsettledDeliveriesAndWhatIsLeftPending) {
  AddPending("INS", "one", "T", "1");
  AddPending("INS", "held", "T", "2");
  AddPending("INS", std::string(501, 'x'), "T", "3");  // longer than DADOS: fails in every pass
  AddPending("INS", "four", "T", "4");
  NameFiguresFile();
  oracle.FailUpdates(kTable, "NEW.DADOS = 'held' AND NEW.STATUS = 'X'", "ORA-20001: mark refused");
  // The refused mark ends the pass with the row stored and its proof left; nothing was counted.
  EXPECT_EQ(testing::ErrorText([&] { pass.IntegrarRegistros(); }), "ORA-20001: mark refused");
  EXPECT_EQ(Last().delivered, 1);
  EXPECT_EQ(Last().failed, 0);
  EXPECT_EQ(Last().unsettled, 1);
  EXPECT_EQ(Last().pending, std::nullopt);

  // Oracle still refuses: the proof stays and its row is skipped.
  pass.IntegrarRegistros();
  EXPECT_EQ(Last().delivered, 1);
  EXPECT_EQ(Last().failed, 1);
  EXPECT_EQ(Last().settled, 0);
  EXPECT_EQ(Last().unsettled, 1);
  EXPECT_EQ(Last().pending, 2);
  EXPECT_EQ(Last().pending_with_error, 1);

  oracle.Run("DROP TRIGGER standin_fail_0");
  pass.IntegrarRegistros();
  EXPECT_EQ(Last().delivered, 0);
  EXPECT_EQ(Last().failed, 1);
  EXPECT_EQ(Last().settled, 1);
  EXPECT_EQ(Last().unsettled, 0);
  EXPECT_EQ(Last().pending, 1);
  EXPECT_EQ(Last().pending_with_error, 1);
}

// Which database opened, and whether the pending rows could be counted.
TEST(PassSummary, SaysWhichDatabaseOpened) {
  struct Case {
    const char* what;
    std::function<void(FiguresSetup&)> setup;
    bool oracle, firebird;
    std::optional<int> pending, pending_with_error, unsettled;
  };
  const std::vector<Case> cases = {
      {"both open", [](FiguresSetup& s) { s.NameFiguresFile(); }, true, true, 0, 0, 0},
      {"no figures file: nothing counted", [](FiguresSetup&) {}, true, true, std::nullopt, std::nullopt, 0},
      {"Oracle refuses the login",
       [](FiguresSetup& s) {
         s.WriteSettings(std::nullopt, "wrong");
         s.NameFiguresFile();
       },
       false, false, std::nullopt, std::nullopt, std::nullopt},
      {"no Firebird database: the row fails",
       [](FiguresSetup& s) {
         s.WriteSettings("");
         s.NameFiguresFile();
       },
       true, false, 1, 1, std::nullopt},
      {"a journal that cannot be read: nothing opens",
       [](FiguresSetup& s) {
         s.NameFiguresFile();
         testing::WriteFileBytes(s.folder.File(kDeliveryJournalFileName), "A 5 1\nhello\n");
       },
       false, false, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    FiguresSetup s;
    s.AddPending("INS", "d1", "T", "1");
    c.setup(s);
    try {
      s.pass.IntegrarRegistros();
    } catch (const std::exception& e) {
      EXPECT_EQ(c.unsettled, std::nullopt) << c.what << ": " << e.what();
    }
    EXPECT_EQ(s.Last().oracle_opened, c.oracle) << c.what;
    EXPECT_EQ(s.Last().firebird_opened, c.firebird) << c.what;
    EXPECT_EQ(s.Last().pending, c.pending) << c.what;
    EXPECT_EQ(s.Last().pending_with_error, c.pending_with_error) << c.what;
    EXPECT_EQ(s.Last().unsettled, c.unsettled) << c.what;
  }
}

}  // namespace
}  // namespace velquor
