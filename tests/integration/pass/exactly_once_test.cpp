// Faults between the Firebird commit and the Oracle "X", provoked for real, and the pass after
// them: every row stored exactly once and marked, none lost.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "integration/pass/delivery_journal.h"
#include "tests/integration/pass/pass_fixture.h"
#include "tests/support/error_text.h"

namespace velquor {
namespace {

using Lines = std::vector<std::string>;

class ExactlyOnce : public ::testing::Test, public testing::PassFixture {
 protected:
  std::string Journal() const { return testing::ReadFileBytes(folder.File(kDeliveryJournalFileName)); }
  int CountLines(const std::string& start) const {
    const Lines lines = LogLines();
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
  }
  // Every source row "X" without an error text, and stored exactly once.
  void ExpectEachDeliveredOnce(const Lines& dados) {
    for (const auto& row : SourceRows()) EXPECT_EQ(row[1], "X") << row[0] << ": " << row[2];
    Lines stored = StoredDados();
    std::sort(stored.begin(), stored.end());
    Lines expected = dados;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
  }
  std::string RowidOf(const std::string& dados) {
    return *oracle.Query(std::string("SELECT ROWID FROM ") + kTable + " WHERE DADOS = '" + dados + "'").at(0).at(0);
  }
};

TEST_F(ExactlyOnce, OracleRefusingTheMarkLeavesTheRowStoredOnceUntilItIsSettled) {
  AddPending("INS", "one", "T", "1");
  AddPending("INS", "refused", "T", "2");
  AddPending("INS", "three", "T", "3");
  oracle.FailUpdates(kTable, "NEW.DADOS = 'refused' AND NEW.STATUS = 'X'", "ORA-20001: mark refused");
  // The refusal after the commit ends the pass: the row is stored but still "A".
  EXPECT_EQ(testing::ErrorText([&] { pass.IntegrarRegistros(); }), "ORA-20001: mark refused");
  EXPECT_EQ(StoredDados(), (Lines{"one", "refused"}));
  // While Oracle keeps refusing, passes settle nothing for it and skip the row, delivering the rest.
  for (int round = 0; round < 2; ++round) {
    testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
    pass.IntegrarRegistros();
    EXPECT_EQ(CountLines(" Erro ao acertar entrega (NRECNO 2) "), 1) << LogText();
    EXPECT_EQ(CountLines("Não importado, entrega anterior sem acerto: INS - 2 : "), 1) << LogText();
    EXPECT_EQ(StoredDados(), (Lines{"one", "refused", "three"}));
  }
  EXPECT_NE(Journal().find("A 2 " + RowidOf("refused") + "\n"), std::string::npos) << Journal();
  oracle.Run("DROP TRIGGER standin_fail_0");
  testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
  pass.IntegrarRegistros();
  const Lines lines = LogLines();
  EXPECT_EQ(lines[4], " Entrega já gravada no Firebird (NRECNO 2), marcada X no oracle " + Dt()) << LogText();
  EXPECT_EQ(lines[5], " Nr de Registros para Importar: 0") << LogText();
  ExpectEachDeliveredOnce({"one", "refused", "three"});
  EXPECT_EQ(Journal(), "");
}

TEST_F(ExactlyOnce, ARecordOfARowNeverCommittedIsDroppedAndTheRowDelivered) {
  AddPending("INS", "lost", "T", "1");
  // What a crash between the record and the commit leaves: a key Firebird never stored.
  testing::WriteFileBytes(folder.File(kDeliveryJournalFileName), "A 77 " + RowidOf("lost") + "\n");
  pass.IntegrarRegistros();
  const Lines lines = LogLines();
  EXPECT_EQ(lines[4], " Entrega não gravada no Firebird (NRECNO 77), volta a ser importada " + Dt()) << LogText();
  EXPECT_EQ(lines[5], " Nr de Registros para Importar: 1");
  ExpectEachDeliveredOnce({"lost"});
  EXPECT_EQ(Journal(), "");
}

TEST_F(ExactlyOnce, ARecordWhoseRowTheReaderDeletedDeliversItAgainAsTheReadmeSays) {
  AddPending("INS", "taken", "T", "1");
  oracle.FailUpdates(kTable, "NEW.STATUS = 'X'", "ORA-20001: mark refused");
  EXPECT_EQ(testing::ErrorText([&] { pass.IntegrarRegistros(); }), "ORA-20001: mark refused");
  oracle.Run("DROP TRIGGER standin_fail_0");
  firebird.RunSql("DELETE FROM TMP_INTEGRACAO;\nCOMMIT;\n");  // the reading software took it
  pass.IntegrarRegistros();
  EXPECT_EQ(CountLines(" Entrega não gravada no Firebird (NRECNO 1), volta a ser importada "), 1) << LogText();
  ExpectEachDeliveredOnce({"taken"});
}

TEST_F(ExactlyOnce, AJournalThatCannotBeReadWholeStopsThePassBeforeAnythingOpens) {
  AddPending("INS", "waiting", "T", "1");
  const std::string path = folder.File(kDeliveryJournalFileName);
  const struct {
    const char* name;
    std::function<void()> plant;
    std::string error;
  } cases[] = {
      {"cut short", [&] { testing::WriteFileBytes(path, "A 5 1\nA 6 "); }, "line 2 is cut short"},
      {"not a record", [&] { testing::WriteFileBytes(path, "A 5 1\nhello\n"); }, "line 2 is not a delivery record"},
      {"no key", [&] { testing::WriteFileBytes(path, "X  1\n"); }, "line 1 is not a delivery record"},
      {"a folder", [&] { mkdir(path.c_str(), 0700); }, "Is a directory"},
      {"a symbolic link", [&] { symlink(folder.File("elsewhere").c_str(), path.c_str()); }, "symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path);
    c.plant();
    testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
    const std::string error = testing::ErrorText([&] { pass.IntegrarRegistros(); });
    EXPECT_NE(error.find("Delivery journal " + path), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(LogLines(), (Lines{IniLine(), " Iniciado 2.1 integracao " + Dt(),
                                 " Erro diário de entregas " + Dt() + " = " + error, " Processo Encerrado " + Dt()}));
    EXPECT_EQ(SourceRows()[0][1], "A");
    EXPECT_TRUE(StoredDados().empty());
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("elsewhere")));  // nothing created through the link
  std::filesystem::remove_all(path);
  pass.IntegrarRegistros();
  ExpectEachDeliveredOnce({"waiting"});
}

}  // namespace
}  // namespace velquor
