/*
 * Pins down the look of the configurator's window: its caption, font and sizes, the place and text
 * of its controls, the Tab order and what resizing does. Each test gets a fresh window over a
 * scratch folder into which it writes no settings, so the boxes show their defaults. The last test
 * also saves pictures of both pages.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <memory>

#include "configurator/form_configuracao.h"
#include "configurator/minutes_spin_box.h"
#include "tests/configurator/recording_notifier.h"
#include "tests/support/scratch_folder.h"

namespace velquor::configurator {
namespace {

class FormLayoutTest : public ::testing::Test {
 protected:
  FormLayoutTest() : form_(folder_.path(), notifier_) {}

  QWidget* Find(const QString& name) { return form_.findChild<QWidget*>(name); }

  // The names of the page's controls in the order Tab moves through them, from first.
  QStringList TabOrder(QWidget* page, QWidget* first) {
    QStringList order;
    QWidget* widget = first;
    do {
      // The focus chain runs through the whole window, so controls of the other page and inner
      // parts, such as the line edit in a spin box, come by too. Their parent isn't the page,
      // which leaves them out.
      if (widget->parentWidget() == page && widget->focusPolicy() & Qt::TabFocus) {
        order << widget->objectName();
      }
      // The chain is a ring, so the walk ends when it is back at first.
      widget = widget->nextInFocusChain();
    } while (widget != first);
    return order;
  }

  velquor::testing::ScratchFolder folder_;
  RecordingNotifier notifier_;
  // Declared last because it is built from the two members above: they exist before it and outlive
  // it.
  TFormConfiguracao form_;
};

TEST_F(FormLayoutTest, TheWindowHasItsCaptionSizeFontBannerAndPageControl) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("QV Configurador Serviço Integração com Oracle"));
  EXPECT_EQ(form_.size(), QSize(410, 502));
  EXPECT_EQ(form_.font().pixelSize(), 11);
  // QFontInfo gives the family really in use, while font() would only repeat the one asked for.
  // The test therefore fails where Tahoma can't be found.
  EXPECT_EQ(QFontInfo(form_.font()).family(), QStringLiteral("Tahoma"));

  EXPECT_EQ(form_.Image1->geometry(), QRect(0, -2, 511, 177));
  EXPECT_EQ(form_.Image1->pixmap().size(), QSize(400, 185));

  // 80 + 422 = 502, so the page control ends at the window's bottom edge.
  EXPECT_EQ(form_.PageControl1->geometry(), QRect(0, 80, 410, 422));
  ASSERT_EQ(form_.PageControl1->count(), 2);
  EXPECT_EQ(form_.PageControl1->tabText(0), QStringLiteral("Banco"));
  EXPECT_EQ(form_.PageControl1->widget(0), form_.TabSheet1);
  EXPECT_EQ(form_.PageControl1->tabText(1), QStringLiteral("Dados"));
  EXPECT_EQ(form_.PageControl1->widget(1), form_.TabSheet3);
  EXPECT_EQ(form_.PageControl1->currentWidget(), form_.TabSheet1);
}

TEST_F(FormLayoutTest, ThePageControlFollowsTheBottomEdgeAndKeepsItsHeight) {
  // The window is shown first, since Qt holds back the resize event of a hidden widget until it
  // appears.
  form_.show();
  form_.resize(600, 700);
  // 700 - 422 = 278 is the new top; the width grows with the window.
  EXPECT_EQ(form_.PageControl1->geometry(), QRect(0, 278, 600, 422));
}

TEST_F(FormLayoutTest, CannotShrinkSoFarThatControlsLeaveTheWindow) {
  form_.show();
  form_.resize(100, 100);
  // The request for 100 x 100 stops at the smallest size. Its height of 422 is that of the page
  // control, whose top therefore lands at 0.
  EXPECT_EQ(form_.size(), QSize(410, 422));
  EXPECT_EQ(form_.PageControl1->geometry(), QRect(0, 0, 410, 422));
}

TEST_F(FormLayoutTest, EveryControlHasItsPlaceSizeAndCaption) {
  const struct {
    const char* name;
    QWidget* page;
    QRect geometry;  // labels size themselves: only their corner counts
    const char* caption;
  } controls[] = {
      {"Label6", form_.TabSheet1, {16, 31, 0, 0}, "Local TNS"},
      {"editTNS", form_.TabSheet1, {16, 50, 384, 21}, ""},
      {"Label1", form_.TabSheet1, {16, 77, 0, 0}, "Conexão Oracle"},
      {"EditBancoOracle", form_.TabSheet1, {16, 96, 384, 21}, ""},
      {"Label2", form_.TabSheet1, {16, 117, 0, 0}, "Usuário Oracle"},
      {"EditUsuarioOracle", form_.TabSheet1, {16, 136, 384, 21}, ""},
      {"Label3", form_.TabSheet1, {16, 157, 0, 0}, "Senha Oracle"},
      {"EditSenhaOracle", form_.TabSheet1, {16, 176, 384, 21}, ""},
      {"btTestaOracle", form_.TabSheet1, {272, 203, 128, 25}, "Testar Conexão Oracle"},
      {"Label4", form_.TabSheet1, {16, 215, 0, 0}, "Caminho Banco Firebird"},
      {"EditBancoFirebird", form_.TabSheet1, {16, 234, 384, 21}, ""},
      {"BtTestaFirebird", form_.TabSheet1, {272, 261, 128, 25}, "Testar Conexão Firebird"},
      {"Label5", form_.TabSheet1, {16, 277, 0, 0}, "Tempo Integração ( minutos )"},
      {"EditTempo", form_.TabSheet1, {16, 296, 121, 22}, "5"},
      {"btGravar", form_.TabSheet1, {272, 305, 128, 25}, "Gravar"},
      {"Sql", form_.TabSheet3, {24, 16, 0, 0}, "Sql"},
      {"MemoSQL", form_.TabSheet3, {24, 35, 320, 89}, "SELECT * FROM USUARIO.TMP_INTEGRACAO"},
      {"ButtonAbrir", form_.TabSheet3, {24, 129, 75, 25}, "Abrir Oracle"},
      {"DBGrid1", form_.TabSheet3, {24, 160, 320, 120}, ""},
  };
  for (const auto& c : controls) {
    const QString name = QLatin1String(c.name);
    QWidget* control = Find(name);
    // ASSERT, because the lines below use the pointer.
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->parentWidget(), c.page) << c.name;
    // A rectangle of width and height 0 counts as empty, which marks the labels in the table.
    if (c.geometry.isEmpty()) {
      EXPECT_EQ(control->pos(), c.geometry.topLeft()) << c.name;
    } else {
      EXPECT_EQ(control->geometry(), c.geometry) << c.name;
    }
    // A cast to another type gives null, so only the line that fits the control sets the caption.
    // DBGrid1 fits none and keeps the empty one.
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(control)) caption = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) caption = edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) caption = button->text();
    if (auto* spin = qobject_cast<MinutesSpinBox*>(control)) caption = spin->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) caption = memo->toPlainText();
    EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.name;
  }
  EXPECT_EQ(form_.EditSenhaOracle->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form_.DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(FormLayoutTest, TabMovesThroughEachPageInItsOrder) {
  // The order doesn't follow the places on the page: editTNS, the topmost box, comes last, and
  // btGravar comes before EditTempo. The control passed as first only sets where the list of the
  // ring begins.
  EXPECT_EQ(TabOrder(form_.TabSheet1, form_.EditBancoOracle),
            QStringList({"EditBancoOracle", "EditUsuarioOracle", "EditSenhaOracle",
                         "btTestaOracle", "EditBancoFirebird", "BtTestaFirebird", "btGravar",
                         "EditTempo", "editTNS"}));
  EXPECT_EQ(TabOrder(form_.TabSheet3, form_.DBGrid1),
            QStringList({"DBGrid1", "MemoSQL", "ButtonAbrir"}));
}

// Leaves the rendered window in the build folder for a person to look at.
TEST_F(FormLayoutTest, RendersTheWindowToPictures) {
  form_.show();
  // Taken before the page changes, because the checks at the end are about the first page.
  const QImage banco = form_.grab().toImage();
  ASSERT_TRUE(banco.save(QStringLiteral(VELQUOR_BUILD_DIR "/Velquorpanel-Banco.png")));
  form_.PageControl1->setCurrentWidget(form_.TabSheet3);
  ASSERT_TRUE(form_.grab().toImage().save(QStringLiteral(VELQUOR_BUILD_DIR "/Velquorpanel-Dados.png")));

  // The image is measured in device pixels, so the size holds at a scale factor of 1.
  EXPECT_EQ(banco.size(), QSize(410, 502));
  // Right of the 400-pixel banner the window's own colour shows.
  EXPECT_EQ(banco.pixelColor(405, 40), QColor(92, 165, 252));
}

}  // namespace
}  // namespace velquor::configurator
