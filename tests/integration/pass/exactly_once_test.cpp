// Faults between the Firebird commit and the Oracle "X", provoked for real, and the pass after
// them: every row stored exactly once and marked, none lost, whatever the reading software did
// with TMP_INTEGRACAO meanwhile. The proof of each delivery commits with its row in Firebird; the
// journal on this host matters only for the records an older version left open.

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
#include "integration/system/process_identity.h"
#include "tests/integration/pass/pass_fixture.h"
#include "tests/support/error_text.h"
#include "tests/support/small_file_system.h"

namespace velquor {
namespace {

using Lines = std::vector<std::string>;

class ExactlyOnce : public ::testing::Test, public testing::PassFixture {
 protected:
  std::string Journal() const { return JournalRecords(); }
  // A row stored by another connection of the program's, its proof with it, left uncommitted (a
  // connection the pass gave up, which the server kept; another instance's pass in hand).
  struct HeldDelivery {
    HeldDelivery(const testing::FirebirdTestDatabase& db, const std::string& rowid, const std::string& dados,
                 const std::string& tag = "") {
      database.SetDatabaseName(db.ServerPath());
      database.SetConnectionTag(tag);
      database.SetLogin(kDefaultFirebirdUser, kDefaultFirebirdPassword);
      database.SetCharacterSet("ISO8859_1");
      table.Open();
      table.Append();
      const LocalDateTime now{2026, 12, 14, 12, 0, 0, 0};
      nrecno = table.Post(firebird::TargetRow{"INS", dados, now, now, "T", "1", "PROCESSAR"});
      table.PostProof({rowid, DeliveryFingerprint({"INS", dados, "T", "1"}), nrecno});
    }
    firebird::FirebirdDatabase database;
    firebird::FirebirdTransaction transaction{database};
    firebird::TmpIntegracaoTable table{transaction};
    int64_t nrecno = 0;
  };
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
  std::string StoredNrecno() const {
    return firebird.Query("SELECT MAX(NRECNO) AS N FROM TMP_INTEGRACAO").at(0).at("N").value_or("");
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
    // Counted as skipped, not as a row the pass did not reach.
    EXPECT_EQ(pass.UltimaPassagem().skipped, 1);
    EXPECT_EQ(pass.UltimaPassagem().NotReached(), 0);
    EXPECT_TRUE(pass.UltimaPassagem().walked);
  }
  // The proof committed with the row, in Firebird, naming its source row and values; the host
  // keeps no record of it.
  EXPECT_EQ(Proofs(), RowidOf("refused") + " " + DeliveryFingerprint({"INS", "refused", "T", "2"}) + " 2\n");
  EXPECT_EQ(Journal(), "");
  oracle.Run("DROP TRIGGER standin_fail_0");
  testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
  pass.IntegrarRegistros();
  const Lines lines = LogLines();
  EXPECT_EQ(lines[4], " Entrega já gravada no Firebird (NRECNO 2), marcada X no oracle " + Dt()) << LogText();
  EXPECT_EQ(lines[5], " Nr de Registros para Importar: 0") << LogText();
  ExpectEachDeliveredOnce({"one", "refused", "three"});
  EXPECT_EQ(Proofs(), "");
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
  EXPECT_EQ(Proofs(), "");
}

// Texts that ISO8859_1 lacks are stored with '?' in their place ("Preço 10 ?"): the row stored is
// still this row's, whether its proof is in Firebird or an older version left a committed record
// of it on this host (such records took the fingerprint of the source's own text).
TEST_F(ExactlyOnce, ARowWithTextsOutsideLatin1SettlesAsStoredAfterACrash) {
  for (const bool older_version : {false, true}) {
    for (const std::string dados : {"Preço 10 €", "\u201cassim\u201d \u2013 ok"}) {
      SCOPED_TRACE((older_version ? "an older version's committed record: " : "its proof in Firebird: ") + dados);
      oracle.Run(std::string("DELETE FROM ") + kTable);
      firebird.RunSql("DELETE FROM TMP_INTEGRACAO;\nCOMMIT;\n");
      AddPending("INS", dados, "T", "1");
      oracle.FailUpdates(kTable, "NEW.STATUS = 'X'", "ORA-20001: mark refused");
      EXPECT_EQ(testing::ErrorText([&] { pass.IntegrarRegistros(); }), "ORA-20001: mark refused");
      oracle.Run("DROP TRIGGER standin_fail_0");
      const std::string nrecno = StoredNrecno();
      if (older_version) {
        firebird.RunSql("DELETE FROM VELQUOR_ENTREGAS;\nCOMMIT;\n");
        testing::WriteFileBytes(folder.File(kDeliveryJournalFileName),
                                "C " + nrecno + " " + RowidOf(dados) + " " +
                                    DeliveryFingerprint({"INS", dados, "T", "1"}) + "\n");
      }
      testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
      pass.IntegrarRegistros();
      EXPECT_EQ(CountLines(" Entrega já gravada no Firebird (NRECNO " + nrecno + "), marcada X no oracle "), 1)
          << LogText();
      EXPECT_EQ(SourceRows()[0][1], "X");
      EXPECT_EQ(StoredDados().size(), 1u);
      EXPECT_EQ(Journal(), "");
      EXPECT_EQ(Proofs(), "");
    }
  }
}

// A record or proof that does not belong to the row under its ROWID: an open record whose NRECNO
// is another stored row's (another database under FIREBIRD, a hand-made line), or a record or
// proof whose ROWID now holds a new pending row (the source row deleted while it stayed). The
// row is never marked "X" unstored: the record or proof goes and the row is delivered once.
TEST_F(ExactlyOnce, ARecordOfAnotherRowIsDroppedAndTheRowDeliveredOnce) {
  const struct {
    const char* name;
    const char* mark;
    bool old_row_deleted;
  } cases[] = {
      {"an open record naming another row's NRECNO", "A", false},
      {"an open record whose ROWID a new row took", "A", true},
      {"a committed record whose ROWID a new row took", "C", true},
      {"a proof whose ROWID a new row took", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    oracle.Run(std::string("DELETE FROM ") + kTable);
    firebird.RunSql("DELETE FROM TMP_INTEGRACAO;\nALTER SEQUENCE SEQ_TMP_INTEGRACAO RESTART;\nCOMMIT;\n");
    AddPending("INS", "old", "T", "0");
    pass.IntegrarRegistros();  // stored with NRECNO 1
    if (c.old_row_deleted) oracle.Run(std::string("DELETE FROM ") + kTable + " WHERE DADOS = 'old'");
    AddPending("INS", "new", "T", "1");
    const std::string old_fingerprint = DeliveryFingerprint({"INS", "old", "T", "0"});
    if (c.mark) {
      testing::WriteFileBytes(folder.File(kDeliveryJournalFileName),
                              std::string(c.mark) + " 1 " + RowidOf("new") + " " + old_fingerprint + "\n");
    } else {
      firebird.Execute({"INSERT INTO VELQUOR_ENTREGAS VALUES ('" + RowidOf("new") + "', '" + old_fingerprint + "', 1)"});
    }
    testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
    pass.IntegrarRegistros();
    EXPECT_EQ(CountLines(" Entrega não corresponde à linha (NRECNO 1), descartada; a linha volta a ser importada "), 1)
        << LogText();
    ExpectEachDeliveredOnce({"old", "new"});
    EXPECT_EQ(Journal(), "");
    EXPECT_EQ(Proofs(), "");
  }
}

// A delivery another connection holds uncommitted, its proof with it: the claim leaves the row to a
// later pass, with no error text and nothing stored. The pass ends that connection only when it is
// provably this installation's and abandoned: tagged with this folder on this host by a process
// that no longer runs. Any other (another program's, another host's) it leaves alone, and
// whichever way that delivery ends, the row is stored once: committed, the next pass marks it;
// rolled back, the next pass delivers it.
TEST_F(ExactlyOnce, ADeliveryHeldByAnotherConnectionWaitsUnlessItIsProvablyOursAndAbandoned) {
  const std::string ours = InstallationTag(folder.path()) + ":";
  const struct {
    const char* name;
    std::string tag;
    bool ended;   // by the pass, which then delivers the row itself
    bool commits;  // else rolled back, once the pass has left the row
  } cases[] = {
      {"another program's connection, committing later", "", false, true},
      {"another program's connection, rolled back later", "", false, false},
      {"another host's installation", "another-machine:0123456789abcdef:" + ProcessTag(), false, true},
      {"this installation's, a process of another boot", ours + "another-boot:1:1", true, false},
      {"this installation's, this very process", ours + ProcessTag(), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    oracle.Run(std::string("DELETE FROM ") + kTable);
    firebird.RunSql("DELETE FROM TMP_INTEGRACAO;\nCOMMIT;\n");
    AddPending("INS", "held", "T", "1");
    AddPending("INS", "free", "T", "2");
    HeldDelivery held(firebird, RowidOf("held"), "held", c.tag);
    const std::string id = std::to_string(held.database.AttachmentId());
    testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
    pass.IntegrarRegistros();
    if (c.ended) {
      EXPECT_EQ(CountLines(" Conexão abandonada encerrada no Firebird (MON$ATTACHMENT_ID " + id + ") "), 1) << LogText();
      EXPECT_ANY_THROW(held.transaction.Commit());  // gone, with its insert
      ExpectEachDeliveredOnce({"held", "free"});
      EXPECT_EQ(Proofs(), "");
      continue;
    }
    EXPECT_EQ(CountLines("Não importado, entrega anterior sem acerto: INS - 1 : "), 1) << LogText();
    EXPECT_EQ(LogText().find("Conexão abandonada"), std::string::npos) << LogText();
    EXPECT_EQ(SourceRows()[0], (std::vector<std::string>{"held", "A", "<null>"}));
    EXPECT_EQ(StoredDados(), Lines{"free"});
    EXPECT_FALSE(held.database.CallsBroken());

    if (c.commits) {
      held.transaction.Commit();
    } else {
      held.transaction.Rollback();
    }
    testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
    pass.IntegrarRegistros();
    EXPECT_EQ(CountLines(" Entrega já gravada no Firebird (NRECNO " + std::to_string(held.nrecno) + ")"), c.commits ? 1 : 0)
        << LogText();
    ExpectEachDeliveredOnce({"held", "free"});
    EXPECT_EQ(Proofs(), "");
  }
}

// An older version's open record names the connection that made it by its id alone. Ids restart
// after a backup and restore, and SYSDBA sees every login's connections: the id may be another
// program's connection now. It is never ended: the row waits while a connection of that id is
// there, and is delivered once it has gone.
TEST_F(ExactlyOnce, AnOlderRecordsConnectionIdIsNeverEndedTheRowWaitsForIt) {
  for (const bool sysdba : {false, true}) {
    SCOPED_TRACE(sysdba ? "the service logs in as SYSDBA" : "as its own login");
    oracle.Run(std::string("DELETE FROM ") + kTable);
    if (sysdba) {
      WriteSettings();
      testing::WriteFileBytes(folder.File("Velquor.ini"),
                              testing::ReadFileBytes(folder.File("Velquor.ini")) + "USUARIO_FIREBIRD=SYSDBA\r\n" +
                                  "SENHA_FIREBIRD=" + testing::SysdbaPassword() + "\r\n");
    }
    AddPending("INS", "waits", "T", "1");
    // Another program's connection, its insert in hand, with the id the record names.
    firebird::FirebirdDatabase other;
    other.SetDatabaseName(firebird.ServerPath());
    other.SetLogin(sysdba ? "SYSDBA" : kDefaultFirebirdUser, sysdba ? testing::SysdbaPassword() : kDefaultFirebirdPassword);
    firebird::FirebirdTransaction transaction(other);
    firebird::TmpIntegracaoTable table(transaction);
    table.Open();
    table.Append();
    const LocalDateTime now{2026, 12, 14, 12, 0, 0, 0};
    table.Post(firebird::TargetRow{"INS", "the other program's", now, now, "T", "9", "PROCESSAR"});
    testing::WriteFileBytes(folder.File(kDeliveryJournalFileName), "A 77 " + RowidOf("waits") + " " +
                                                                       DeliveryFingerprint({"INS", "waits", "T", "1"}) +
                                                                       " " + std::to_string(other.AttachmentId()) + "\n");
    testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
    pass.IntegrarRegistros();
    EXPECT_EQ(CountLines(" Conexão anterior ainda aberta no Firebird (MON$ATTACHMENT_ID " +
                         std::to_string(other.AttachmentId()) + "), entrega (NRECNO 77) acertada quando ela terminar "),
              1)
        << LogText();
    EXPECT_EQ(LogText().find("DELETE FROM MON$ATTACHMENTS"), std::string::npos) << LogText();
    EXPECT_EQ(SourceRows()[0][1], "A");
    // The other program's connection and its insert are untouched.
    EXPECT_NO_THROW(transaction.Commit());
    EXPECT_EQ(StoredDados(), Lines{"the other program's"});

    other.Close();
    pass.IntegrarRegistros();
    EXPECT_EQ(SourceRows()[0][1], "X");
    EXPECT_EQ(StoredDados(), (Lines{"the other program's", "waits"}));
    EXPECT_EQ(Journal(), "");
    firebird.RunSql("DELETE FROM TMP_INTEGRACAO;\nCOMMIT;\n");
  }
}

// A source row moved by an administrator between its commit and its "X" (ALTER TABLE ... MOVE, an
// export and import) has a new ROWID: its proof names a row that is gone, and goes; the row,
// pending under its new ROWID with no proof, is delivered again. A ROWID is the only name of a
// source row the pass has: the log names the first delivery's NRECNO for an administrator.
TEST_F(ExactlyOnce, ARowMovedBetweenItsCommitAndItsMarkIsStoredAgainAndTheLogSaysWhichWasFirst) {
  AddPending("INS", "moved", "T", "1");
  oracle.FailUpdates(kTable, "NEW.STATUS = 'X'", "ORA-20001: mark refused");
  EXPECT_EQ(testing::ErrorText([&] { pass.IntegrarRegistros(); }), "ORA-20001: mark refused");
  oracle.Run("DROP TRIGGER standin_fail_0");
  const std::string old_rowid = RowidOf("moved");
  oracle.Run(std::string("UPDATE ") + kTable + " SET ROWID = ROWID + 1000");
  ASSERT_NE(RowidOf("moved"), old_rowid);
  testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
  pass.IntegrarRegistros();
  EXPECT_EQ(CountLines(" Entrega (NRECNO 1) acertada: a linha não está mais pendente no oracle "), 1) << LogText();
  EXPECT_EQ(SourceRows()[0][1], "X");
  EXPECT_EQ(StoredDados(), (Lines{"moved", "moved"}));
  EXPECT_EQ(Proofs(), "");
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

// The journal alone on a file system that is full: no delivery depends on it, so every row is
// delivered once; the pass ends with the file's name and the system's reason, since where the
// walk stands could not be kept, and goes on keeping it once there is room.
TEST_F(ExactlyOnce, AFullJournalHoldsNoDeliveryBackAndThePassSaysItKeptNoPosition) {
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
  ExpectEachDeliveredOnce({"one", "two", "three"});
  EXPECT_EQ(Proofs(), "");

  std::filesystem::remove(disk.path() + "filler");
  AddPending("INS", "four", "T", "4");
  pass.IntegrarRegistros();
  ExpectEachDeliveredOnce({"one", "two", "three", "four"});
  EXPECT_EQ(DeliveryJournal::ReadPosition(folder.path()), RowidOf("four"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// A database without the proofs' table, or whose login may not use it (a database made before it
// existed, a restore by hand without its grant): no pass delivers anything, each says what to run.
TEST_F(ExactlyOnce, WithoutTheProofsTableNoPassDeliversAnythingAndEachNamesTheScript) {
  AddPending("INS", "waits", "T", "1");
  firebird.RunSql("REVOKE DELETE ON VELQUOR_ENTREGAS FROM USER TAVUN;\nCOMMIT;\n");
  for (int pass_number = 0; pass_number < 2; ++pass_number) {
    pass.IntegrarRegistros();
    EXPECT_NE(LogText().find(" Erro conexão "), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("as the database's owner or SYSDBA run schema/velquor_entregas.sql"), std::string::npos)
        << LogText();
    EXPECT_EQ(SourceRows()[0][1], "A");
    EXPECT_TRUE(StoredDados().empty());
  }
  firebird.RunSql("GRANT DELETE ON VELQUOR_ENTREGAS TO USER TAVUN;\nCOMMIT;\n");
  pass.IntegrarRegistros();
  EXPECT_EQ(SourceRows()[0][1], "X");
  EXPECT_EQ(StoredDados(), Lines{"waits"});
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
