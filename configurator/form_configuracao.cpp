#include "configurator/form_configuracao.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableView>
#include <exception>

#include "configurator/banner_picture.h"
#include "configurator/busy_cursor.h"
#include "configurator/error_box_text.h"
#include "configurator/minutes_spin_box.h"
#include "configurator/notifier.h"
#include "configurator/oracle_query_model.h"
#include "configurator/preview_grid.h"
#include "configurator/window_font.h"
#include "integration/settings/profile_file.h"
#include "integration/system/program_folder.h"
#include "integration/settings/settings.h"

namespace velquor::configurator {

namespace {

// The panel spells the shared file with an upper-case extension; the name is matched without
// regard to case, so both programs open the one file.
const char kSettingsFileSpelling[] = "Velquor.INI";

const QColor kBackground(92, 165, 252);
constexpr int kClientWidth = 410;
constexpr int kClientHeight = 502;
constexpr int kPageControlHeight = 422;
constexpr int kEditWidth = 384;
constexpr int kEditHeight = 21;

template <typename Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
  control->setObjectName(QLatin1String(name));
  control->setGeometry(left, top, width, height);
  return control;
}

QLabel* MakeLabel(QWidget* page, const char* name, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, page);
  label->setObjectName(QLatin1String(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

QLineEdit* MakeEdit(QWidget* page, const char* name, int left, int top) {
  return Place(new QLineEdit(page), name, left, top, kEditWidth, kEditHeight);
}

QPushButton* MakeButton(QWidget* page, const char* name, const QString& caption, int left,
                        int top, int width) {
  auto* button = Place(new QPushButton(caption, page), name, left, top, width, 25);
  // Return and keypad Enter press the focused button, as Space does.
  button->setAutoDefault(true);
  return button;
}

}  // namespace

TFormConfiguracao::TFormConfiguracao(std::string folder, Notifier& notifier, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), notifier_(notifier) {
  setObjectName(QStringLiteral("FormConfiguracao"));
  setWindowTitle(QStringLiteral("QV Configurador Serviço Integração com Oracle"));
  setFont(WindowFont());
  resize(kClientWidth, kClientHeight);
  // Smaller, the page control would be pushed off the top or its buttons off the right edge.
  setMinimumSize(kClientWidth, kPageControlHeight);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->setPixmap(BannerPicture());
  Image1->setGeometry(0, -2, 511, 177);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  PageControl1->addTab(TabSheet1, QStringLiteral("Banco"));
  TabSheet3 = new QWidget;
  TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
  PageControl1->addTab(TabSheet3, QStringLiteral("Dados"));
  BuildTabBanco();
  BuildTabDados();
  PageControl1->setCurrentWidget(TabSheet1);
  GluePageControl();
  EditBancoOracle->setFocus();

  FormCreate();
}

TFormConfiguracao::~TFormConfiguracao() {
  // The grid and its model ask the query for its columns: they go before the query does.
  delete DBGrid1;
  delete dsOracleQuery;
}

void TFormConfiguracao::BuildTabBanco() {
  QWidget* page = TabSheet1;
  Label6 = MakeLabel(page, "Label6", QStringLiteral("Local TNS"), 16, 31);
  editTNS = MakeEdit(page, "editTNS", 16, 50);
  Label1 = MakeLabel(page, "Label1", QStringLiteral("Conexão Oracle"), 16, 77);
  EditBancoOracle = MakeEdit(page, "EditBancoOracle", 16, 96);
  Label2 = MakeLabel(page, "Label2", QStringLiteral("Usuário Oracle"), 16, 117);
  EditUsuarioOracle = MakeEdit(page, "EditUsuarioOracle", 16, 136);
  Label3 = MakeLabel(page, "Label3", QStringLiteral("Senha Oracle"), 16, 157);
  EditSenhaOracle = MakeEdit(page, "EditSenhaOracle", 16, 176);
  // Masked: the password should not show to whoever looks at the screen.
  EditSenhaOracle->setEchoMode(QLineEdit::Password);
  btTestaOracle =
      MakeButton(page, "btTestaOracle", QStringLiteral("Testar Conexão Oracle"), 272, 203, 128);
  Label4 = MakeLabel(page, "Label4", QStringLiteral("Caminho Banco Firebird"), 16, 215);
  EditBancoFirebird = MakeEdit(page, "EditBancoFirebird", 16, 234);
  BtTestaFirebird = MakeButton(page, "BtTestaFirebird", QStringLiteral("Testar Conexão Firebird"),
                               272, 261, 128);
  Label5 = MakeLabel(page, "Label5", QStringLiteral("Tempo Integração ( minutos )"), 16, 277);
  EditTempo = Place(new MinutesSpinBox(page), "EditTempo", 16, 296, 121, 22);
  btGravar = MakeButton(page, "btGravar", QStringLiteral("Gravar"), 272, 305, 128);

  setTabOrder(EditBancoOracle, EditUsuarioOracle);
  setTabOrder(EditUsuarioOracle, EditSenhaOracle);
  setTabOrder(EditSenhaOracle, btTestaOracle);
  setTabOrder(btTestaOracle, EditBancoFirebird);
  setTabOrder(EditBancoFirebird, BtTestaFirebird);
  setTabOrder(BtTestaFirebird, btGravar);
  setTabOrder(btGravar, EditTempo);
  setTabOrder(EditTempo, editTNS);

  connect(EditTempo, &MinutesSpinBox::keyRefused, this, [this] { notifier_.Beep(); });
  OnClick(btTestaOracle, &TFormConfiguracao::btTestaOracleClick);
  OnClick(BtTestaFirebird, &TFormConfiguracao::BtTestaFirebirdClick);
  OnClick(btGravar, &TFormConfiguracao::btGravarClick);
}

void TFormConfiguracao::BuildTabDados() {
  QWidget* page = TabSheet3;
  Sql = MakeLabel(page, "Sql", QStringLiteral("Sql"), 24, 16);
  MemoSQL = Place(new QPlainTextEdit(page), "MemoSQL", 24, 35, 320, 89);
  MemoSQL->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // lines wrap
  MemoSQL->setPlainText(QStringLiteral("SELECT * FROM USUARIO.TMP_INTEGRACAO"));
  MemoSQL->setTabChangesFocus(true);  // so the keyboard reaches "Abrir Oracle"
  ButtonAbrir = MakeButton(page, "ButtonAbrir", QStringLiteral("Abrir Oracle"), 24, 129, 75);
  dsOracleQuery = new OracleQueryModel(OracleQuery, notifier_, this);
  dsOracleQuery->setObjectName(QStringLiteral("dsOracleQuery"));
  DBGrid1 = Place(new PreviewGrid(*dsOracleQuery, page), "DBGrid1", 24, 160, 320, 120);
  // Read-only: a preview must not write to Oracle.
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->verticalHeader()->setMinimumSectionSize(1);
  DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 5);

  setTabOrder(DBGrid1, MemoSQL);
  setTabOrder(MemoSQL, ButtonAbrir);

  OnClick(ButtonAbrir, &TFormConfiguracao::ButtonAbrirClick);
}

void TFormConfiguracao::OnClick(QPushButton* button, void (TFormConfiguracao::*action)()) {
  connect(button, &QPushButton::clicked, this, [this, action] {
    try {
      (this->*action)();
    } catch (const std::exception& error) {
      ShowErrorBox(notifier_, error);
    }
  });
}

std::string TFormConfiguracao::SettingsPath() const {
  return FindFileIgnoringCase(folder_, kSettingsFileSpelling);
}

void TFormConfiguracao::FormCreate() {
  const ProfileFile file(SettingsPath());
  auto load = [&](QLineEdit* edit, const char* key) {
    edit->setText(QString::fromStdString(file.ReadString(kSettingsSection, key, "")));
  };
  load(EditBancoOracle, "ORACLE");
  load(EditUsuarioOracle, "UU");
  load(EditSenhaOracle, "SS");
  load(EditBancoFirebird, "FIREBIRD");
  EditTempo->setValue(file.ReadInteger(kSettingsSection, "MINUTOS", 5));
  load(editTNS, "TNS");
}

void TFormConfiguracao::btGravarClick() {
  const std::string path = SettingsPath();
  ProfileFile file(path);
  auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
  const std::pair<const char*, std::string> values[] = {
      {"ORACLE", text(EditBancoOracle)},
      {"UU", text(EditUsuarioOracle)},
      {"SS", text(EditSenhaOracle)},
      {"FIREBIRD", text(EditBancoFirebird)},
      {"MINUTOS", std::to_string(EditTempo->value())},
      {"TNS", text(editTNS)}};
  // A text the file can't hold stops the save before any key is written.
  for (const auto& [key, value] : values) file.RequireStorable(key, value);
  // Each key is a write of its own: a failing write leaves the keys before it written.
  for (const auto& [key, value] : values) file.WriteString(kSettingsSection, key, value);
  notifier_.Information(QStringLiteral("Arquivo Ini Gravado :") + QString::fromStdString(path));
}

void TFormConfiguracao::btTestaOracleClick() {
  // Closing the connection closes the preview's result too, and the grid empties.
  dsOracleQuery->Change([this] { OracleConection.Close(); });
  oracle::SetLoginParams(OracleConection, EditBancoOracle->text().toStdString(),
                         EditUsuarioOracle->text().toStdString(),
                         EditSenhaOracle->text().toStdString());
  FDPhysOracleDriverLink1.SetTnsDirectory(editTNS->text().toStdString());
  try {
    BusyCursor busy;
    OracleConection.Open();
  } catch (const std::exception& error) {
    notifier_.Message(QStringLiteral("Erro: ") + QString::fromStdString(error.what()));
  }
  if (OracleConection.Connected()) {
    notifier_.Information(QStringLiteral("Conectado ao Oracle com sucesso!"));
  }
}

void TFormConfiguracao::BtTestaFirebirdClick() {
  IBDatabase.Close();
  IBDatabase.SetDatabaseName(EditBancoFirebird->text().toStdString());
  const CamposConfiguracao settings = LerConfiguracao(SettingsPath());
  IBDatabase.SetLogin(settings.USUARIO_FIREBIRD, settings.SENHA_FIREBIRD);
  IBDatabase.SetCharacterSet("");
  IBDatabase.Open();
  if (IBDatabase.Connected()) {
    notifier_.Information(QStringLiteral("Conectado ao Firebird com sucesso!"));
  }
  // Let go at once: the embedded engine keeps a file to the one process attached to it, and the
  // service's passes could not open it meanwhile. A failed open leaves nothing attached.
  IBDatabase.Close();
}

void TFormConfiguracao::ButtonAbrirClick() {
  // Exactly as if the user had pressed the test button; the preview goes on whatever its outcome.
  btTestaOracle->click();
  // The memo's lines joined by CR LF, with a line break at the end only when one was typed.
  const QString text = MemoSQL->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  dsOracleQuery->Change([&] {
    OracleQuery.SetSql(text.toStdString());
    BusyCursor busy;
    // On a closed connection (the test failed) this connects again with the test's parameters.
    OracleQuery.Open();
  });
}

void TFormConfiguracao::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), kBackground);
}

void TFormConfiguracao::resizeEvent(QResizeEvent*) { GluePageControl(); }

void TFormConfiguracao::GluePageControl() {
  // Glued to the bottom over the full width; it keeps its height when the window is resized.
  PageControl1->setGeometry(0, height() - kPageControlHeight, width(), kPageControlHeight);
}

}  // namespace velquor::configurator
