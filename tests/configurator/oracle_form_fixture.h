#pragma once

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <string>

#include "testing/oracle-standin/standin_database.h"
#include "tests/configurator/form_fixture.h"

namespace velquor::configurator {

inline const Notice kOracleConnected{Notice::kInformation,
                                     QStringLiteral("Conectado ao Oracle com sucesso!")};

// A window whose Oracle boxes name a stand-in database with the interface tables and the user
// USUARIO (password "senha").
class OracleFormFixture : public FormFixture {
 protected:
  OracleFormFixture() {
    db_.RunFile(VELQUOR_ORACLE_STANDIN_SCRIPTS "/interface_tables.sql");
    db_.Run("CREATE USER usuario IDENTIFIED BY senha");
  }

  // Fills the boxes but presses nothing. Passing another password sets up a refused login.
  TFormConfiguracao& OpenWithLogin(const std::string& password = "senha") {
    Open();
    form_->EditBancoOracle->setText(QString::fromStdString(db_path_));
    form_->EditUsuarioOracle->setText(QStringLiteral("usuario"));
    form_->EditSenhaOracle->setText(QString::fromStdString(password));
    return *form_;
  }

  // Rows of USUARIO.TMP_INTEGRACAO: DADOS "linha 1" .. "linha n", NRECNO 1 .. n.
  void InsertTmpIntegracao(int n) {
    // The recursive part counts up from 1 while i is below n, so n = 3 gives 1, 2, 3. The first
    // SELECT has no condition, so even n = 0 inserts one row.
    db_.Run("INSERT INTO USUARIO.TMP_INTEGRACAO (ACAO, DADOS, STATUS, NRECNO) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(n) + ") SELECT 'INS', 'linha ' || i, 'PROCESSAR', i FROM n");
  }

  std::vector<Notice> Preview(const QString& text) {
    form_->MemoSQL->setPlainText(text);
    return NoticesOf(form_->ButtonAbrir);
  }

  QAbstractItemModel& Grid() { return *form_->DBGrid1->model(); }
  QStringList Titles() {
    QStringList titles;
    for (int c = 0; c < Grid().columnCount(); ++c) {
      titles << Grid().headerData(c, Qt::Horizontal).toString();
    }
    return titles;
  }
  QString Cell(int row, int column) { return Grid().index(row, column).data().toString(); }
  // Rows alone would not do, as a result with titles but no rows also counts zero of them.
  bool GridIsEmpty() { return Grid().rowCount() == 0 && Grid().columnCount() == 0; }

  // Must stay above db_, which is built from it: members are initialized in the order of their
  // declaration.
  std::string db_path_ = folder_.File("velq.db");
  oracle_standin::StandinDatabase db_{db_path_};
};

}  // namespace velquor::configurator
