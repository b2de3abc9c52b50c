#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "integration/errors.h"
#include "integration/firebird/firebird_database.h"
#include "integration/firebird/firebird_transaction.h"
#include "integration/firebird/tmp_integracao_table.h"
#include "integration/text_encoding.h"
#include "tests/support/error_text.h"
#include "tests/support/firebird_test_database.h"

namespace velquor::firebird {
namespace {

using ::testing::HasSubstr;
using velquor::testing::ErrorText;
using velquor::testing::FirebirdTestDatabase;

// The server words its messages in the connection's character set (ISO8859_1), and in UTF-8
// when they hold a character that set lacks; either way the error text is UTF-8.
TEST(FirebirdMessageTextTest, MessagesWithAccentsArriveReadable) {
  FirebirdTestDatabase db;
  db.RunSql(
      "CREATE EXCEPTION E_RECUSADO 'Recusado: ação inválida';\n"
      "CREATE EXCEPTION E_CUSTO 'Custo acima de 5 €';\n"
      "ALTER TABLE TMP_INTEGRACAO ADD CONSTRAINT UQ_TIPO UNIQUE (TIPO);\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER TMP_INTEGRACAO_RECUSA FOR TMP_INTEGRACAO ACTIVE BEFORE INSERT POSITION 1 AS\n"
      "BEGIN\n"
      "  IF (NEW.ACAO = 'REC') THEN EXCEPTION E_RECUSADO;\n"
      "  IF (NEW.ACAO = 'EUR') THEN EXCEPTION E_CUSTO;\n"
      "END^\n"
      "SET TERM ; ^\n"
      "GRANT USAGE ON EXCEPTION E_RECUSADO TO TRIGGER TMP_INTEGRACAO_RECUSA;\n"
      "GRANT USAGE ON EXCEPTION E_CUSTO TO TRIGGER TMP_INTEGRACAO_RECUSA;\n"
      "COMMIT;\n");

  FirebirdDatabase database;
  database.SetDatabaseName(db.ServerPath());
  database.SetLogin("TAVUN", "vel2tq9");
  database.SetCharacterSet("ISO8859_1");
  FirebirdTransaction transaction(database);
  TmpIntegracaoTable table(transaction);
  auto insert = [&](const std::string& acao, const std::string& tipo) {
    return ErrorText<FirebirdError>([&] {
      table.Open();
      TargetRow row;
      row.ACAO = acao;
      row.TIPO = tipo;
      row.DATA = row.HORA = LocalDateTime{2026, 12, 13, 10, 0, 0, 0};
      row.STATUS = "PROCESSAR";
      table.Append();
      table.Post(row);
      transaction.Commit();
    });
  };

  struct Case {
    std::string acao;
    std::string tipo;
    std::string message;
  };
  const Case cases[] = {
      {"REC", "T", "Recusado: ação inválida"},
      {"EUR", "T", "Custo acima de 5 €"},
      {"INS", "Ação2", "(no error)"},
      {"INS", "Ação2", "Problematic key value is (\"TIPO\" = 'Ação2')"},
  };
  for (const Case& c : cases) {
    if (transaction.Active()) transaction.Rollback();
    const std::string text = insert(c.acao, c.tipo);
    EXPECT_THAT(text, HasSubstr(c.message)) << c.acao;
    EXPECT_TRUE(IsValidUtf8(text)) << text;
  }
}

}  // namespace
}  // namespace velquor::firebird
