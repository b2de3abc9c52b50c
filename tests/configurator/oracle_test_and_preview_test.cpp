#include <gmock/gmock.h>

#include <QApplication>
#include <QScrollBar>
#include <QTabWidget>

#include "configurator/oracle_query_model.h"
#include "integration/oracle/row.h"

#include "tests/configurator/oracle_form_fixture.h"

namespace velquor::configurator {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using velquor::testing::ReadFileBytes;
using velquor::testing::WriteFileBytes;

// The window reports this text in two forms: after "Erro: " from the connection test, and with a
// period added from the query.
const char kInvalidLogon[] = "ORA-01017: invalid username/password; logon denied";
const QString kTmpIntegracao = QStringLiteral("SELECT * FROM USUARIO.TMP_INTEGRACAO");

class OracleTestButtonTest : public OracleFormFixture {};

TEST_F(OracleTestButtonTest, EachPressShowsExactlyOneBox) {
  const struct {
    const char* database;  // empty: the stand-in database
    const char* password;
    std::vector<Notice> notices;
  } cases[] = {
      {"", "senha", {kOracleConnected}},
      {"", "senha", {kOracleConnected}},  // the open connection is closed and opened again
      {"nao_existe", "senha",
       {{Notice::kMessage,
         QStringLiteral("Erro: ORA-12154: TNS:could not resolve the connect identifier specified")}}},
      {"", "errada", {{Notice::kMessage, QStringLiteral("Erro: ") + kInvalidLogon}}},
      {"", "senha", {kOracleConnected}},  // the window is ready for the next test
  };
  // One window goes through all the rows, so each starts from the state the row before it left,
  // and their order matters.
  OpenWithLogin();
  for (const auto& c : cases) {
    if (*c.database) form_->EditBancoOracle->setText(QLatin1String(c.database));
    else form_->EditBancoOracle->setText(QString::fromStdString(db_path_));
    form_->EditSenhaOracle->setText(QLatin1String(c.password));
    EXPECT_EQ(NoticesOf(form_->btTestaOracle), c.notices) << c.database << " " << c.password;
    // The unknown database follows a successful test, so this also shows that a failed test does
    // not leave the earlier connection open.
    EXPECT_EQ(form_->OracleConection.Connected(), c.notices[0] == kOracleConnected);
    // An override cursor applies to the whole application, so the wait cursor has to be gone after
    // a failure as well.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(OracleTestButtonTest, BuildsTheParameterListFromTheBoxesInItsOrder) {
  OpenWithLogin();
  form_->editTNS->setText(QStringLiteral("/opt/tns"));
  Press(form_->btTestaOracle);
  // ElementsAre compares the order too. The TNS directory is not in the list; it goes to the
  // driver link, checked below.
  EXPECT_THAT(form_->OracleConection.Params(),
              ElementsAre("Database=" + db_path_, "User_Name=usuario", "Password=senha",
                          "AuthMode=Normal", "DriverID=Ora"));
  EXPECT_EQ(form_->FDPhysOracleDriverLink1.TnsDirectory(), "/opt/tns");
}

TEST_F(OracleTestButtonTest, TestsTheBoxesAsTypedWithoutTouchingTheSettingsFile) {
  // The file names another database and user. A button that read its login from here would not
  // show the success box, and one that saved the boxes would change these bytes.
  const std::string settings = "[QVIntegracao]\r\nORACLE=outro\r\nUU=outro\r\nSS=outra\r\n";
  WriteFileBytes(folder_.File("Velquor.INI"), settings);
  OpenWithLogin();
  EXPECT_EQ(NoticesOf(form_->btTestaOracle), std::vector<Notice>{kOracleConnected});
  EXPECT_EQ(ReadFileBytes(folder_.File("Velquor.INI")), settings);
}

class OraclePreviewTest : public OracleFormFixture {
 protected:
  void SetUp() override {
    OpenWithLogin();
    form_->show();
    // The grid's page has to be the visible one, because the view lays itself out and asks for
    // more rows as it is shown and scrolled.
    form_->PageControl1->setCurrentWidget(form_->TabSheet3);
  }
};

TEST_F(OraclePreviewTest, TheInitialTextShowsEveryColumnOfTheTableTitledWithItsName) {
  InsertTmpIntegracao(2);
  EXPECT_TRUE(GridIsEmpty());  // the query is closed at start

  // Pressed directly and not through Preview, which would overwrite the initial text that is being
  // tested.
  EXPECT_EQ(NoticesOf(form_->ButtonAbrir), std::vector<Notice>{kOracleConnected});

  EXPECT_EQ(form_->OracleQuery.Sql(), kTmpIntegracao.toStdString());
  EXPECT_EQ(Titles(), QStringList({"ACAO", "DADOS", "DATA", "HORA", "TIPO", "VERSAO", "STATUS",
                                   "ERRO", "STATUS_INTEGRACAO", "ERRO_INTEGRACAO", "NRECNO"}));
  ASSERT_EQ(Grid().rowCount(), 2);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("INS"));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("linha 2"));
  EXPECT_EQ(Cell(1, 2), QString());  // NULL shows as an empty cell
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OraclePreviewTest, AFailedTestIsFollowedByTheErrorOfTheSecondAttempt) {
  form_->EditSenhaOracle->setText(QStringLiteral("errada"));
  // The connection test reports the refusal in a message box. Opening the query then tries to
  // connect again and reports the same refusal in an error box.
  EXPECT_EQ(Preview(kTmpIntegracao),
            (std::vector<Notice>{{Notice::kMessage, QStringLiteral("Erro: ") + kInvalidLogon},
                                 {Notice::kError, QString(kInvalidLogon) + "."}}));
  EXPECT_TRUE(GridIsEmpty());
  EXPECT_FALSE(form_->OracleConection.Connected());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OraclePreviewTest, ATextThatCannotRunShowsTheSuccessBoxThenTheError) {
  // The table name is misspelt on purpose: the login succeeds and only the query fails, so the
  // connection stays open.
  EXPECT_EQ(Preview(QStringLiteral("SELECT * FROM USUARIO.TMP_INTEGRACOA")),
            (std::vector<Notice>{kOracleConnected,
                                 {Notice::kError,
                                  QStringLiteral("ORA-00942: table or view does not exist.")}}));
  EXPECT_TRUE(GridIsEmpty());
  EXPECT_TRUE(form_->OracleConection.Connected());

  // An empty text is refused the same way, before anything reaches the server.
  EXPECT_THAT(Preview(QStringLiteral("  \n")),
              ElementsAre(kOracleConnected, NoticeOf(Notice::kError, StartsWith("OracleQuery: "))));
  EXPECT_TRUE(GridIsEmpty());
}

TEST_F(OraclePreviewTest, ASecondPreviewEmptiesTheGridWhileTheTestRunsThenReplacesTheResult) {
  InsertTmpIntegracao(3);
  Preview(QStringLiteral("SELECT ACAO FROM USUARIO.TMP_INTEGRACAO"));
  ASSERT_EQ(Titles(), QStringList({"ACAO"}));

  bool empty_at_the_success_box = false;
  // The notifier calls this while the success box would be open, after the connection test and
  // before the new query. That is where the old result must already be gone, which the final state
  // of the grid could not show.
  notifier_.on_notice = [&](const Notice&) { empty_at_the_success_box = GridIsEmpty(); };
  EXPECT_EQ(Preview(QStringLiteral("SELECT DADOS, NRECNO FROM USUARIO.TMP_INTEGRACAO")),
            std::vector<Notice>{kOracleConnected});
  EXPECT_TRUE(empty_at_the_success_box);
  EXPECT_EQ(Titles(), QStringList({"DADOS", "NRECNO"}));
  EXPECT_EQ(Grid().rowCount(), 3);
}

TEST_F(OraclePreviewTest, AnOracleTestAfterAPreviewEmptiesTheGrid) {
  InsertTmpIntegracao(1);
  Preview(kTmpIntegracao);
  ASSERT_EQ(Grid().rowCount(), 1);
  // The test closes the connection and opens it again, and the previewed result does not outlive
  // that.
  EXPECT_EQ(NoticesOf(form_->btTestaOracle), std::vector<Notice>{kOracleConnected});
  EXPECT_TRUE(GridIsEmpty());
}

TEST_F(OraclePreviewTest, SendsTheMemosLinesJoinedByCrLfAndAnEndOnlyWhenTyped) {
  InsertTmpIntegracao(1);
  const struct {
    const char* memo;
    const char* sent;
  } cases[] = {
      {"SELECT ACAO,\nDADOS\nFROM USUARIO.TMP_INTEGRACAO",
       "SELECT ACAO,\r\nDADOS\r\nFROM USUARIO.TMP_INTEGRACAO"},
      {"SELECT ACAO\nFROM USUARIO.TMP_INTEGRACAO\n", "SELECT ACAO\r\nFROM USUARIO.TMP_INTEGRACAO\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Preview(QString::fromUtf8(c.memo)), std::vector<Notice>{kOracleConnected}) << c.memo;
    EXPECT_EQ(form_->OracleQuery.Sql(), c.sent);
    // The row shows that the text with CR LF inside still runs as one statement.
    EXPECT_EQ(Grid().rowCount(), 1) << c.memo;
  }
}

TEST_F(OraclePreviewTest, RowsArriveInBlocksOfFiftyAsTheGridScrolls) {
  InsertTmpIntegracao(120);
  Preview(QStringLiteral("SELECT NRECNO, DADOS FROM USUARIO.TMP_INTEGRACAO"));
  QCoreApplication::processEvents();  // the grid lays itself out
  EXPECT_EQ(Grid().rowCount(), 50);

  QScrollBar* scroll = form_->DBGrid1->verticalScrollBar();
  // 120 rows make blocks of 50, 50 and 20, so two visits to the end of the bar bring the rest.
  for (int expected : {100, 120}) {
    // The maximum is read anew in each round because it grows with the rows. A plain setValue
    // brings one block; a drag or SliderToMaximum fetches everything, as OracleLongPreviewTest
    // checks.
    scroll->setValue(scroll->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(Grid().rowCount(), expected);
  }
  EXPECT_FALSE(Grid().canFetchMore({}));
  EXPECT_EQ(Cell(119, 1), QStringLiteral("linha 120"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A 2 000-row preview on the shown page "Dados", with the first block of 50 rows in the grid.
class OracleLongPreviewTest : public OracleFormFixture {
 protected:
  void SetUp() override {
    OpenWithLogin();
    InsertTmpIntegracao(2000);
    form_->PageControl1->setCurrentWidget(form_->TabSheet3);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    Preview(QStringLiteral("SELECT NRECNO, DADOS FROM USUARIO.TMP_INTEGRACAO ORDER BY NRECNO"));
    QCoreApplication::processEvents();
    // The recording below starts only after this first block, so cursors_ holds just what a test
    // itself fetches.
    ASSERT_EQ(Grid().rowCount(), 50);
    // Each arrival of rows, with the cursor shown meanwhile.
    QObject::connect(&Grid(), &QAbstractItemModel::rowsAboutToBeInserted, [this] {
      // The signal comes from inside the fetch, while its cursor is still set; after the fetch
      // there would be nothing left to see. With no override cursor, the arrow is recorded.
      const QCursor* cursor = QApplication::overrideCursor();
      cursors_.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
    });
  }

  void ExpectAllRowsArrivedInOneGo() {
    EXPECT_EQ(Grid().rowCount(), 2000);
    EXPECT_FALSE(Grid().canFetchMore({}));
    // A single entry means a single insertion for the 1950 rows still to come. Blocks of 50 would
    // have recorded 39.
    EXPECT_EQ(cursors_, std::vector<Qt::CursorShape>{Qt::WaitCursor});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Cell(1999, 1), QStringLiteral("linha 2000"));
  }

  std::vector<Qt::CursorShape> cursors_;
};

TEST_F(OracleLongPreviewTest, CtrlEndFetchesToTheEndInOneGoAndGoesToTheLastRow) {
  form_->DBGrid1->setFocus();
  QTest::keyClick(form_->DBGrid1, Qt::Key_End, Qt::ControlModifier);
  ExpectAllRowsArrivedInOneGo();
  EXPECT_EQ(form_->DBGrid1->currentIndex().row(), 1999);
}

TEST_F(OracleLongPreviewTest, TheScrollBarDraggedOrSentToItsEndFetchesToTheEnd) {
  QScrollBar* scroll = form_->DBGrid1->verticalScrollBar();
  // Press, move and release are the steps of a mouse drag on the slider.
  scroll->setSliderDown(true);
  scroll->setSliderPosition(scroll->maximum());
  scroll->setSliderDown(false);
  ExpectAllRowsArrivedInOneGo();
  // The maximum has grown with the new rows since the drag, so the bar must have followed to the
  // new end.
  EXPECT_EQ(scroll->value(), scroll->maximum());

  // The scroll bar's own "Bottom" does the same.
  Preview(QStringLiteral("SELECT NRECNO, DADOS FROM USUARIO.TMP_INTEGRACAO ORDER BY NRECNO"));
  QCoreApplication::processEvents();
  // Arrivals recorded during the second preview must not count towards the single insertion
  // expected next.
  cursors_.clear();
  scroll->triggerAction(QAbstractSlider::SliderToMaximum);
  ExpectAllRowsArrivedInOneGo();
  EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST_F(OracleLongPreviewTest, FetchingStopsAtTheMemoryBoundWithANotice) {
  // About 120 rows: NRECNO and "linha n" take up to 4 and 10 bytes, each with a cell's own size.
  const size_t row_bytes = 2 * sizeof(oracle::FieldValue) + 4 + 10;
  OracleQueryModel bounded(form_->OracleQuery, notifier_, nullptr, 120 * row_bytes);
  bounded.Change([] {});  // takes the query as it stands: its first 50 rows
  // The preview in SetUp left its success box in the list, and only the notice of FetchAll is to
  // be compared.
  notifier_.notices.clear();
  // 100 rows still fit under a bound of about 120, so another whole block is taken. The total may
  // pass the bound, as a block is not cut short.
  bounded.FetchAll();
  // Blocks of 50 until the bound is passed: 150 rows.
  EXPECT_EQ(bounded.rowCount(), 150);
  // 2000 rows exist, so it is the bound and not the end of the data that stops the model.
  EXPECT_FALSE(bounded.canFetchMore({}));
  EXPECT_EQ(notifier_.notices,
            (std::vector<Notice>{{Notice::kInformation,
                                  QStringLiteral("Prévia limitada às primeiras 150 linhas, para "
                                                 "poupar memória.")}}));
}

}  // namespace
}  // namespace velquor::configurator
