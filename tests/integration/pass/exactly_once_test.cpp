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

#include "integration/firebird/firebird_database.h"
#include "integration/firebird/firebird_transaction.h"
#include "integration/firebird/tmp_integracao_table.h"
#include "integration/pass/delivery_fingerprint.h"
#include "integration/pass/delivery_journal.h"
#include "tests/integration/pass/pass_fixture.h"
#include "tests/support/error_text.h"
#include "tests/support/small_file_system.h"

namespace velquor {
namespace {

using Lines = std::vector<std::string>;

class ExactlyOnce : public ::testing::Test, public testing::PassFixture {
 protected:
  std::string Journal() const { return JournalRecords(); }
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
  // Its commit returned: the record says so, with the row's fingerprint and its connection.
  EXPECT_NE(Journal().find("C 2 " + RowidOf("refused") + " " + DeliveryFingerprint({"INS", "refused", "T", "2"}) + " "),
            std::string::npos)
      << Journal();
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

TEST_F(ExactlyOnce, ACommittedRowTheReaderTookIsMarkedWithoutASecondInsert) {
  AddPending("INS", "taken", "T", "1");
  oracle.FailUpdates(kTable, "NEW.STATUS = 'X'", "ORA-20001: mark refused");  // an Oracle outage, say
  EXPECT_EQ(testing::ErrorText([&] { pass.IntegrarRegistros(); }), "ORA-20001: mark refused");
  oracle.Run("DROP TRIGGER standin_fail_0");
  firebird.RunSql("DELETE FROM TMP_INTEGRACAO;\nCOMMIT;\n");  // the reading software consumed it
  pass.IntegrarRegistros();
  EXPECT_EQ(CountLines(" Entrega já gravada no Firebird (NRECNO 1), marcada X no oracle "), 1) << LogText();
  EXPECT_EQ(SourceRows()[0][1], "X");
  EXPECT_TRUE(StoredDados().empty());  // not stored a second time
  EXPECT_EQ(Journal(), "");
}

// Texts that ISO8859_1 lacks are stored with '?' in their place ("Preço 10 ?"): the row stored is
// still this row's, whatever moment the process died at (before the committed mark, after it) and
// whichever version wrote the record (older ones took the fingerprint of the source's text).
TEST_F(ExactlyOnce, ARowWithTextsOutsideLatin1SettlesAsStoredAfterACrash) {
  const struct {
    const char* name;
    std::function<std::string(const std::string& record, const std::string& raw_fingerprint)> crashed;
  } cases[] = {
      {"killed before the committed mark", [](const std::string& record, const std::string&) { return "A" + record.substr(1); }},
      {"killed after the committed mark", [](const std::string& record, const std::string&) { return record; }},
      {"a committed record of an older version",
       [](const std::string& record, const std::string& raw) {
         // "C <NRECNO> <ROWID> <FINGERPRINT>", without the connection older versions did not keep
         const size_t rowid_end = record.find(' ', record.find(' ', 2) + 1);
         return record.substr(0, rowid_end + 1) + raw + "\n";
       }},
  };
  for (const auto& c : cases) {
    for (const std::string dados : {"Preço 10 €", "\u201cassim\u201d \u2013 ok"}) {
      SCOPED_TRACE(std::string(c.name) + ": " + dados);
      oracle.Run(std::string("DELETE FROM ") + kTable);
      firebird.RunSql("DELETE FROM TMP_INTEGRACAO;\nCOMMIT;\n");
      AddPending("INS", dados, "T", "1");
      oracle.FailUpdates(kTable, "NEW.STATUS = 'X'", "ORA-20001: mark refused");
      EXPECT_EQ(testing::ErrorText([&] { pass.IntegrarRegistros(); }), "ORA-20001: mark refused");
      oracle.Run("DROP TRIGGER standin_fail_0");
      const std::string record = Journal().substr(0, Journal().find('\n') + 1);
      ASSERT_EQ(record.substr(0, 2), "C ") << Journal();
      testing::WriteFileBytes(folder.File(kDeliveryJournalFileName),
                              c.crashed(record, DeliveryFingerprint({"INS", dados, "T", "1"})));
      testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
      pass.IntegrarRegistros();
      EXPECT_EQ(CountLines(" Entrega já gravada no Firebird "), 1) << LogText();
      EXPECT_EQ(SourceRows()[0][1], "X");
      EXPECT_EQ(StoredDados().size(), 1u);
      EXPECT_EQ(Journal(), "");
    }
  }
}

// A record that does not belong to the row under its ROWID: an open record whose NRECNO is
// another stored row's (another database under FIREBIRD, a hand-made line), or a record whose
// ROWID now holds a new pending row (the source row deleted while its record stayed open). The
// row is never marked "X" unstored: the record goes and the row is delivered once.
TEST_F(ExactlyOnce, ARecordOfAnotherRowIsDroppedAndTheRowDeliveredOnce) {
  const struct {
    const char* name;
    const char* mark;
    bool old_row_deleted;
  } cases[] = {
      {"an open record naming another row's NRECNO", "A", false},
      {"an open record whose ROWID a new row took", "A", true},
      {"a committed record whose ROWID a new row took", "C", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    oracle.Run(std::string("DELETE FROM ") + kTable);
    firebird.RunSql("DELETE FROM TMP_INTEGRACAO;\nALTER SEQUENCE SEQ_TMP_INTEGRACAO RESTART;\nCOMMIT;\n");
    AddPending("INS", "old", "T", "0");
    pass.IntegrarRegistros();  // stored with NRECNO 1
    if (c.old_row_deleted) oracle.Run(std::string("DELETE FROM ") + kTable + " WHERE DADOS = 'old'");
    AddPending("INS", "new", "T", "1");
    testing::WriteFileBytes(folder.File(kDeliveryJournalFileName),
                            std::string(c.mark) + " 1 " + RowidOf("new") + " " +
                                DeliveryFingerprint({"INS", "old", "T", "0"}) + "\n");
    testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
    pass.IntegrarRegistros();
    EXPECT_EQ(CountLines(" Entrega não corresponde à linha (NRECNO 1), descartada; a linha volta a ser importada "), 1)
        << LogText();
    ExpectEachDeliveredOnce({"old", "new"});
    EXPECT_EQ(Journal(), "");
  }
}

// A delivery whose commit another connection of the program's still holds (a call given up on a
// connection the server kept, whose commit may yet arrive): no lookup can tell on every server
// whether it will (Firebird 4 reads past an insert not committed yet). The pass ends that
// connection, which rolls the insert back, and delivers the row once; where the login may not end
// it, the row waits and the log names the statement an administrator runs.
TEST_F(ExactlyOnce, ADeliveryHeldByAnotherConnectionIsEndedOrWaitsForItsCommit) {
  for (const bool may_end : {true, false}) {
    SCOPED_TRACE(may_end ? "the login may end its connections" : "the login may not");
    oracle.Run(std::string("DELETE FROM ") + kTable);
    firebird.RunSql(std::string("DELETE FROM TMP_INTEGRACAO;\n") +
                    (may_end ? "" : "REVOKE DELETE ON MON$ATTACHMENTS FROM USER TAVUN;\n") + "COMMIT;\n");
    AddPending("INS", "held", "T", "1");
    firebird::FirebirdDatabase other;
    other.SetDatabaseName(firebird.ServerPath());
    other.SetLogin(kDefaultFirebirdUser, kDefaultFirebirdPassword);
    other.SetCharacterSet("ISO8859_1");
    firebird::FirebirdTransaction held(other);
    firebird::TmpIntegracaoTable table(held);
    table.Open();
    table.Append();
    firebird::TargetRow row{"INS", "held", ToLocal(clock.Peek()), ToLocal(clock.Peek()), "T", "1", "PROCESSAR"};
    const std::string nrecno = std::to_string(table.Post(row));
    const std::string attachment = std::to_string(other.AttachmentId());
    testing::WriteFileBytes(folder.File(kDeliveryJournalFileName),
                            "A " + nrecno + " " + RowidOf("held") + " " +
                                DeliveryFingerprint({"INS", "held", "T", "1"}) + " " + attachment + "\n");
    testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
    pass.IntegrarRegistros();
    if (may_end) {
      EXPECT_EQ(CountLines(" Conexão anterior encerrada no Firebird (MON$ATTACHMENT_ID " + attachment +
                           "), entrega (NRECNO " + nrecno + ") "),
                1)
          << LogText();
      EXPECT_EQ(CountLines(" Entrega não gravada no Firebird (NRECNO " + nrecno + ")"), 1) << LogText();
      EXPECT_ANY_THROW(held.Commit());  // its connection is gone with its insert
      ExpectEachDeliveredOnce({"held"});
      continue;
    }
    const Lines lines = LogLines();
    EXPECT_NE(LogText().find("no permission for DELETE access to TABLE MON$ATTACHMENTS"), std::string::npos)
        << LogText();
    EXPECT_NE(LogText().find("an administrator ends it: DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " +
                             attachment + " (or lets the login do it: GRANT DELETE ON MON$ATTACHMENTS TO USER TAVUN)"),
              std::string::npos)
        << LogText();
    EXPECT_EQ(CountLines("Não importado, entrega anterior sem acerto: INS - 1 : "), 1) << LogText();
    EXPECT_EQ(SourceRows()[0][1], "A");
    EXPECT_TRUE(StoredDados().empty());

    held.Commit();
    pass.IntegrarRegistros();
    EXPECT_EQ(CountLines(" Entrega já gravada no Firebird (NRECNO " + nrecno + "), marcada X no oracle "), 1)
        << LogText();
    ExpectEachDeliveredOnce({"held"});
  }
}

TEST_F(ExactlyOnce, ATornLastLineIsDroppedWithItsLogLineAndThePassGoesOn) {
  AddPending("INS", "waiting", "T", "1");
  // What a power cut during an append leaves: its record was not synced, so its commit never began.
  testing::WriteFileBytes(folder.File(kDeliveryJournalFileName), std::string("A 7 AAA\0\0", 9));
  pass.IntegrarRegistros();
  EXPECT_EQ(CountLines(" Registro incompleto descartado do diário de entregas: \"A 7 AAA\" "), 1) << LogText();
  ExpectEachDeliveredOnce({"waiting"});
  EXPECT_EQ(Journal(), "");
}

// The journal alone on a file system that is full: the first record cannot be written. The pass
// ends at that row (no later row tried, none given a text that is not its own, nothing stored
// without its record) with the file's name and the system's reason, and goes on once there is room.
TEST_F(ExactlyOnce, AFullJournalEndsThePassAtItsRowAndStoresNothingWithoutItsRecord) {
  const testing::SmallFileSystem disk(folder.File("disk"));
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a small file system";
  const std::string link = folder.File(kDeliveryJournalFileName);
  testing::WriteFileBytes(disk.path() + "Velquor.entregas", "");
  ASSERT_EQ(symlink((disk.path() + "Velquor.entregas").c_str(), link.c_str()), 0);
  disk.Fill();
  AddPending("INS", "one", "T", "1");
  AddPending("INS", "two", "T", "2");
  AddPending("INS", "three", "T", "3");
  EXPECT_EQ(testing::ErrorText([&] { pass.IntegrarRegistros(); }),
            "Delivery journal " + link + ": No space left on device");
  EXPECT_EQ(CountLines("Importando 2.0: "), 1) << LogText();
  for (const auto& row : SourceRows()) {
    EXPECT_EQ(row[1], "A") << row[0];
    EXPECT_EQ(row[2], "<null>") << row[0];
  }
  EXPECT_TRUE(StoredDados().empty());

  std::filesystem::remove(disk.path() + "filler");
  pass.IntegrarRegistros();
  ExpectEachDeliveredOnce({"one", "two", "three"});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(ExactlyOnce, AJournalThatCannotBeReadWholeStopsThePassBeforeAnythingOpens) {
  AddPending("INS", "waiting", "T", "1");
  const std::string path = folder.File(kDeliveryJournalFileName);
  const struct {
    const char* name;
    std::function<void()> plant;
    std::string error;
  } cases[] = {
      {"not a record", [&] { testing::WriteFileBytes(path, "A 5 1\nhello\n"); }, "line 2 is not a delivery record; no row is delivered until it is repaired: write that line again"},
      {"no key", [&] { testing::WriteFileBytes(path, "X  1\n"); }, "line 1 is not a delivery record"},
      {"a folder", [&] { mkdir(path.c_str(), 0700); }, "Is a directory"},
      // Root's and the service user's own links are followed, as the package's; another's never.
      {"another user's symbolic link",
       [&] {
         symlink(folder.File("elsewhere").c_str(), path.c_str());
         lchown(path.c_str(), 65534, 65534);
       },
       "Permission denied"},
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
