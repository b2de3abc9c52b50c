#include "integration/firebird/tmp_integracao_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "integration/errors.h"
#include "integration/firebird/firebird_database.h"
#include "integration/firebird/firebird_transaction.h"
#include "tests/support/error_text.h"
#include "tests/support/firebird_test_database.h"

namespace velquor::firebird {
namespace {

using ::testing::HasSubstr;
using velquor::testing::ErrorText;
using velquor::testing::FirebirdTestDatabase;

constexpr const char* kClosedDataset = "FB_TMP_INTEGRACAO: Cannot perform this operation on a closed dataset";

TargetRow SampleRow() {
  TargetRow row;
  row.ACAO = "INS";
  row.DADOS = "{\"pedido\": 17}";
  row.DATA = LocalDateTime{2024, 3, 5, 0, 0, 0, 0};
  row.HORA = LocalDateTime{2024, 3, 5, 13, 45, 7, 123};
  row.TIPO = "PEDIDO";
  row.VERSAO = "1.0";
  row.STATUS = "PROCESSAR";
  return row;
}

// The connection, transaction and table as the service sets them up, on a fresh database.
class TmpIntegracaoTableTest : public ::testing::Test {
 protected:
  TmpIntegracaoTableTest() {
    database.SetDatabaseName(db.ServerPath());
    database.SetLogin("TAVUN", "vel2tq9");
    database.SetCharacterSet("ISO8859_1");
  }

  void Insert(const TargetRow& row) {
    table.Append();
    table.Post(row);
  }

  std::vector<FirebirdTestDatabase::Row> Rows() const {
    return db.Query("SELECT * FROM TMP_INTEGRACAO ORDER BY NRECNO");
  }

  FirebirdTestDatabase db;
  FirebirdDatabase database;
  FirebirdTransaction transaction{database};
  TmpIntegracaoTable table{transaction};
};

TEST_F(TmpIntegracaoTableTest, EachRowIsCommittedOnItsOwnAndTheTableReopenedAcrossPasses) {
  // The fresh table has no row with key 1; after the first commit it has one. Both open.
  table.Open();
  EXPECT_TRUE(database.Connected());
  EXPECT_TRUE(transaction.Active());
  Insert(SampleRow());
  transaction.Commit();
  EXPECT_FALSE(table.Active());
  EXPECT_FALSE(transaction.Active());

  table.Open();
  TargetRow second = SampleRow();
  second.ACAO = "UPD";
  Insert(second);
  transaction.Commit();
  database.Close();

  // The next pass: a new attachment.
  table.Open();
  Insert(SampleRow());
  transaction.Commit();
  database.Close();

  auto rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["ACAO"], "INS");
  EXPECT_EQ(rows[0]["DADOS"], "{\"pedido\": 17}");
  EXPECT_EQ(rows[0]["DATA"], "2024-03-05");
  EXPECT_EQ(rows[0]["HORA"], "13:45:07.1230");
  EXPECT_EQ(rows[0]["TIPO"], "PEDIDO");
  EXPECT_EQ(rows[0]["VERSAO"], "1.0");
  EXPECT_EQ(rows[0]["STATUS"], "PROCESSAR");
  EXPECT_EQ(rows[0]["NRECNO"], "1");
  EXPECT_EQ(rows[1]["ACAO"], "UPD");
  EXPECT_EQ(rows[1]["NRECNO"], "2");
  EXPECT_EQ(rows[2]["NRECNO"], "3");
}

TEST_F(TmpIntegracaoTableTest, EmptyTextsAreStoredAsNullInEveryTextColumn) {
  table.Open();
  TargetRow row = SampleRow();
  row.ACAO = row.DADOS = row.TIPO = row.VERSAO = row.STATUS = "";
  Insert(row);
  transaction.Commit();

  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  for (const char* column : {"ACAO", "DADOS", "TIPO", "VERSAO", "STATUS", "ERRO", "STATUS_INTEGRACAO",
                             "ERRO_INTEGRACAO"}) {
    EXPECT_EQ(rows[0][column], std::nullopt) << column;
  }
  EXPECT_EQ(rows[0]["DATA"], "2024-03-05");
}

TEST_F(TmpIntegracaoTableTest, TheFourNullColumnsStayNullWhenTheDatabaseDeclaresDefaults) {
  db.RunSql(
      "ALTER TABLE TMP_INTEGRACAO ALTER ERRO SET DEFAULT 'erro';\n"
      "ALTER TABLE TMP_INTEGRACAO ALTER STATUS_INTEGRACAO SET DEFAULT 'NOVO';\n"
      "ALTER TABLE TMP_INTEGRACAO ALTER ERRO_INTEGRACAO SET DEFAULT 'erro';\n"
      "ALTER TABLE TMP_INTEGRACAO ALTER NRECNO SET DEFAULT 99;\n");
  table.Open();
  Insert(SampleRow());
  transaction.Commit();

  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["ERRO"], std::nullopt);
  EXPECT_EQ(rows[0]["STATUS_INTEGRACAO"], std::nullopt);
  EXPECT_EQ(rows[0]["ERRO_INTEGRACAO"], std::nullopt);
  EXPECT_EQ(rows[0]["NRECNO"], "1");  // drawn by the trigger from a NULL, not the default
}

TEST_F(TmpIntegracaoTableTest, DadosOf500CharactersIsStoredAnd501IsRefusedByTheServer) {
  table.Open();
  TargetRow fits = SampleRow();
  fits.DADOS.clear();
  // Two bytes each in UTF-8 and one in the table: the limit counts characters.
  for (int i = 0; i < 500; ++i) fits.DADOS += "ã";
  Insert(fits);

  TargetRow too_long = SampleRow();
  too_long.DADOS = std::string(501, 'x');
  table.Append();
  const std::string refusal = ErrorText<FirebirdError>([&] { table.Post(too_long); });
  EXPECT_THAT(refusal, HasSubstr("string right truncation"));
  EXPECT_THAT(refusal, HasSubstr("expected length 500, actual 501"));
  // Far beyond what a message field's length can say: refused as well, not wrapped round.
  too_long.DADOS = std::string(65536 + 10, 'x');
  table.Append();
  EXPECT_THAT(ErrorText<FirebirdError>([&] { table.Post(too_long); }), HasSubstr("string right truncation"));
  // The refused row is discarded; the table and its transaction go on.
  EXPECT_TRUE(table.Active());
  TargetRow next = SampleRow();
  next.ACAO = "NXT";
  Insert(next);
  transaction.Commit();

  auto rows = db.Query("SELECT ACAO, CHAR_LENGTH(DADOS) AS CHARACTERS FROM TMP_INTEGRACAO ORDER BY NRECNO");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["CHARACTERS"], "500");
  EXPECT_EQ(rows[1]["ACAO"], "NXT");
}

TEST_F(TmpIntegracaoTableTest, TextsAreStoredInLatin1OneByteEachAndTheRestAsQuestionMarks) {
  table.Open();
  TargetRow row = SampleRow();
  row.ACAO = "ção";
  row.TIPO = "preço 5 €";
  Insert(row);
  transaction.Commit();

  auto rows = db.Query("SELECT ACAO, OCTET_LENGTH(ACAO) AS BYTES, TIPO FROM TMP_INTEGRACAO");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["ACAO"], "ção");
  EXPECT_EQ(rows[0]["BYTES"], "3");
  EXPECT_EQ(rows[0]["TIPO"], "preço 5 ?");
}

TEST_F(TmpIntegracaoTableTest, InsertingIntoAClosedTableFailsWithTheClosedDatasetText) {
  EXPECT_EQ(ErrorText([&] { table.Append(); }), kClosedDataset);  // never opened

  table.Open();
  Insert(SampleRow());
  transaction.Commit();
  EXPECT_EQ(ErrorText([&] { table.Append(); }), kClosedDataset);
  EXPECT_EQ(ErrorText([&] { table.Post(SampleRow()); }), kClosedDataset);
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(TmpIntegracaoTableTest, ARowIsSeenByAnotherConnectionOnlyOnceCommitted) {
  table.Open();
  Insert(SampleRow());
  EXPECT_TRUE(Rows().empty());
  transaction.Commit();
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(TmpIntegracaoTableTest, ClosingTheDatabaseWithAnUncommittedRowStoresNothing) {
  table.Open();
  Insert(SampleRow());
  database.Close();
  EXPECT_FALSE(database.Connected());
  EXPECT_FALSE(transaction.Active());
  EXPECT_FALSE(table.Active());
  database.Close();  // closing a closed connection is no error
  EXPECT_TRUE(Rows().empty());

  // The same when the objects simply go away.
  {
    FirebirdDatabase other;
    other.SetDatabaseName(db.ServerPath());
    other.SetLogin("TAVUN", "vel2tq9");
    FirebirdTransaction other_transaction(other);
    TmpIntegracaoTable other_table(other_transaction);
    other_table.Open();
    other_table.Append();
    other_table.Post(SampleRow());
  }
  EXPECT_TRUE(Rows().empty());
}

TEST_F(TmpIntegracaoTableTest, AFailedCommitLeavesTheTableClosedAndStoresNothing) {
  db.RunSql(
      "CREATE EXCEPTION RECUSADO 'commit refused';\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER RECUSA_COMMIT ON TRANSACTION COMMIT AS\n"
      "BEGIN\n"
      "  IF (EXISTS(SELECT 1 FROM TMP_INTEGRACAO WHERE ACAO = 'BAD')) THEN EXCEPTION RECUSADO;\n"
      "END^\n"
      "SET TERM ; ^\n");
  table.Open();
  TargetRow bad = SampleRow();
  bad.ACAO = "BAD";
  Insert(bad);
  EXPECT_THAT(ErrorText<FirebirdError>([&] { transaction.Commit(); }), HasSubstr("commit refused"));
  EXPECT_FALSE(table.Active());
  EXPECT_TRUE(transaction.Active());
  EXPECT_EQ(ErrorText([&] { table.Append(); }), kClosedDataset);
  database.Close();
  EXPECT_FALSE(transaction.Active());
  EXPECT_TRUE(Rows().empty());
}

TEST_F(TmpIntegracaoTableTest, OpeningFailsWhenTheTableIsMissingOrLacksAColumnOfItsKind) {
  struct Case {
    const char* change;
    const char* message;
  };
  const Case cases[] = {
      {"DROP TABLE TMP_INTEGRACAO;", "Table unknown\n-TMP_INTEGRACAO"},
      {"ALTER TABLE TMP_INTEGRACAO DROP ERRO_INTEGRACAO;",
       "FB_TMP_INTEGRACAO: TMP_INTEGRACAO has no column ERRO_INTEGRACAO"},
      {"ALTER TABLE TMP_INTEGRACAO DROP DATA; ALTER TABLE TMP_INTEGRACAO ADD DATA TIMESTAMP;",
       "FB_TMP_INTEGRACAO: column DATA of TMP_INTEGRACAO is not a date"},
      {"ALTER TABLE TMP_INTEGRACAO DROP TIPO; ALTER TABLE TMP_INTEGRACAO ADD TIPO INTEGER;",
       "FB_TMP_INTEGRACAO: column TIPO of TMP_INTEGRACAO is not text"},
  };
  for (const Case& c : cases) {
    FirebirdTestDatabase changed;
    changed.RunSql(c.change);
    database.SetDatabaseName(changed.ServerPath());
    EXPECT_THAT(ErrorText([&] { table.Open(); }), HasSubstr(c.message)) << c.change;
    EXPECT_FALSE(table.Active()) << c.change;
    EXPECT_EQ(ErrorText([&] { table.Append(); }), kClosedDataset);
    database.Close();
  }
}

}  // namespace
}  // namespace velquor::firebird
