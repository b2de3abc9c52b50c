#pragma once

#include <QWidget>
#include <string>

#include "integration/firebird/firebird_database.h"
#include "integration/oracle/oracle_connection.h"
#include "integration/oracle/oracle_query.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace velquor::configurator {

class MinutesSpinBox;
class Notifier;
class OracleQueryModel;

// The configuration window: the six basic settings of Velquor.INI, the two connection tests and
// the Oracle query preview. Controls carry their names as object names.
class TFormConfiguracao : public QWidget {
  Q_OBJECT

 public:
  // folder holds the settings file (the executable's folder in the program); every notice goes
  // to notifier.
  TFormConfiguracao(std::string folder, Notifier& notifier, QWidget* parent = nullptr);
  ~TFormConfiguracao() override;

  // Loads the six keys into their boxes; runs once, from the constructor.
  void FormCreate();
  void btGravarClick();
  void btTestaOracleClick();
  void BtTestaFirebirdClick();
  void ButtonAbrirClick();

  QLabel* Image1;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QLabel* Label6;
  QLineEdit* editTNS;
  QLabel* Label1;
  QLineEdit* EditBancoOracle;
  QLabel* Label2;
  QLineEdit* EditUsuarioOracle;
  QLabel* Label3;
  QLineEdit* EditSenhaOracle;
  QPushButton* btTestaOracle;
  QLabel* Label4;
  QLineEdit* EditBancoFirebird;
  QPushButton* BtTestaFirebird;
  QLabel* Label5;
  MinutesSpinBox* EditTempo;
  QPushButton* btGravar;
  QWidget* TabSheet3;
  QLabel* Sql;
  QPlainTextEdit* MemoSQL;
  QPushButton* ButtonAbrir;
  QTableView* DBGrid1;

  // The window's own database objects, closed when it goes away.
  oracle::OracleDriverLink FDPhysOracleDriverLink1;
  oracle::OracleConnection OracleConection{FDPhysOracleDriverLink1};
  oracle::OracleQuery OracleQuery{OracleConection};
  OracleQueryModel* dsOracleQuery;
  firebird::FirebirdDatabase IBDatabase;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildTabBanco();
  void BuildTabDados();
  void GluePageControl();
  // Runs a button's action; an error that escapes it goes to the error box.
  void OnClick(QPushButton* button, void (TFormConfiguracao::*action)());
  std::string SettingsPath() const;

  std::string folder_;
  Notifier& notifier_;
};

}  // namespace velquor::configurator
