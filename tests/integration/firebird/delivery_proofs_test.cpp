// The proof of a delivery as a claim on its source row: no second proof of a row commits while a
// first one is committed or held uncommitted by another connection, on Firebird 3 and 4 alike
// (Firebird 4 reads past an uncommitted row, but not past a key another transaction holds); and a
// database without the proofs' table or its rights is refused at the table's first open.

#include "integration/firebird/delivery_proofs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "integration/errors.h"
#include "integration/firebird/firebird_database.h"
#include "integration/firebird/firebird_transaction.h"
#include "integration/firebird/tmp_integracao_table.h"
#include "tests/support/error_text.h"
#include "tests/support/firebird_test_database.h"

namespace velquor::firebird {
namespace {

using ::testing::HasSubstr;
using velquor::testing::ErrorText;
using velquor::testing::FirebirdTestDatabase;

const LocalDateTime kNow{2026, 12, 14, 12, 0, 0, 0};

// One connection of the service's login with its transaction and table, opened.
struct Connection {
  explicit Connection(const FirebirdTestDatabase& db) {
    database.SetDatabaseName(db.ServerPath());
    database.SetLogin("TAVUN", "vel2tq9");
    database.SetCharacterSet("ISO8859_1");
    table.Open();
  }
  // A row stored and its proof posted, uncommitted.
  void Deliver(const std::string& rowid) {
    table.Append();
    const int64_t nrecno = table.Post(TargetRow{"INS", rowid, kNow, kNow, "T", "1", "PROCESSAR"});
    table.PostProof({rowid, "0123456789abcdef", nrecno});
  }
  FirebirdDatabase database;
  FirebirdTransaction transaction{database};
  TmpIntegracaoTable table{transaction};
};

TEST(DeliveryProofs, ASecondProofOfARowIsClaimedWhileTheFirstIsHeldOrCommittedAndFreeOnceItGoes) {
  FirebirdTestDatabase db;
  Connection first(db);
  Connection second(db);

  first.Deliver("AAAR1");
  // Held uncommitted by the first connection: the second's proof is refused at once (nowait),
  // and its row goes back with its transaction.
  EXPECT_THROW(second.Deliver("AAAR1"), DeliveryClaimed);
  second.transaction.Rollback();
  second.table.Open();

  first.transaction.Commit();
  first.table.Open();
  EXPECT_THROW(second.Deliver("AAAR1"), DeliveryClaimed);  // committed
  second.transaction.Rollback();
  second.table.Open();
  ASSERT_EQ(second.table.Proofs().size(), 1u);
  const DeliveryProof committed = second.table.Proofs().at(0);
  EXPECT_EQ(committed.rowid, "AAAR1");
  EXPECT_EQ(committed.fingerprint, "0123456789abcdef");

  // Dropped, and the drop committed: the row may be proved anew.
  first.table.DropProof(committed);
  first.transaction.Commit();
  first.table.Open();
  EXPECT_NO_THROW(second.Deliver("AAAR1"));
  second.transaction.Commit();
  EXPECT_EQ(db.Query("SELECT COUNT(*) AS N FROM TMP_INTEGRACAO").at(0).at("N"), "2");
}

TEST(DeliveryProofs, ADatabaseWithoutTheProofsTableOrItsRightsIsRefusedNamingTheScript) {
  const struct {
    const char* what;
    const char* sql;
  } cases[] = {
      {"no table", "DROP TABLE VELQUOR_ENTREGAS;"},
      {"no insert right", "REVOKE INSERT ON VELQUOR_ENTREGAS FROM USER TAVUN;"},
      {"no delete right", "REVOKE DELETE ON VELQUOR_ENTREGAS FROM USER TAVUN;"},
  };
  for (const auto& c : cases) {
    FirebirdTestDatabase db;
    db.RunSql(std::string(c.sql) + "\nCOMMIT;\n");
    FirebirdDatabase database;
    database.SetDatabaseName(db.ServerPath());
    database.SetLogin("TAVUN", "vel2tq9");
    FirebirdTransaction transaction(database);
    TmpIntegracaoTable table(transaction);
    const std::string refused = ErrorText<FirebirdError>([&] { table.Open(); });
    EXPECT_THAT(refused, HasSubstr("VELQUOR_ENTREGAS is missing or TAVUN may not read, insert and delete its rows"))
        << c.what;
    EXPECT_THAT(refused, HasSubstr("run schema/velquor_entregas.sql")) << c.what;
    EXPECT_FALSE(table.Active()) << c.what;
  }
}

}  // namespace
}  // namespace velquor::firebird
