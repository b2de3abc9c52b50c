/*
 * Drives the configuration window with real key events. Return and keypad Enter have to act like a
 * click on the focused button, Tab and Shift+Tab have to leave the SQL box, and Ctrl+Tab has to
 * change the page. The fixture shows and activates the window first, and Type then confirms the
 * focus before it sends a key.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "tests/configurator/form_fixture.h"

namespace velquor::configurator {
namespace {

// The window shown and active, so that keys go where the focus is.
class KeyboardTest : public FormFixture {
 protected:
  void SetUp() override {
    Open();
    form_->show();
    form_->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the check in Type would
    // fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  // Gives widget the focus on its page and types key there.
  void Type(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    widget->setFocus(Qt::OtherFocusReason);
    // A widget on a hidden page cannot take the focus, so callers bring its page to the front
    // first. A failed ASSERT leaves only Type, not the calling test.
    ASSERT_EQ(QApplication::focusWidget(), widget) << widget->objectName().toStdString();
    QTest::keyClick(widget, key, modifiers);
  }
};

TEST_F(KeyboardTest, ReturnAndKeypadEnterPressTheFocusedButton) {
  const struct {
    QPushButton* TFormConfiguracao::*button;
    QWidget* TFormConfiguracao::*page;
  } buttons[] = {
      {&TFormConfiguracao::btGravar, &TFormConfiguracao::TabSheet1},
      {&TFormConfiguracao::btTestaOracle, &TFormConfiguracao::TabSheet1},
      {&TFormConfiguracao::BtTestaFirebird, &TFormConfiguracao::TabSheet1},
      {&TFormConfiguracao::ButtonAbrir, &TFormConfiguracao::TabSheet3},
  };
  for (const auto& b : buttons) {
    QPushButton* button = form_.get()->*b.button;
    form_->PageControl1->setCurrentWidget(form_.get()->*b.page);
    // What a click shows, with whatever the boxes hold: a box of each action at least.
    const std::vector<Notice> clicked = NoticesOf(button);
    // With an empty list, a key that does nothing would pass the comparison below.
    ASSERT_FALSE(clicked.empty()) << button->objectName().toStdString();
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                         std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
      notifier_.notices.clear();
      Type(button, key, modifiers);
      EXPECT_EQ(notifier_.notices, clicked) << button->objectName().toStdString() << " " << key;
    }
  }
}

TEST_F(KeyboardTest, TabAndShiftTabLeaveTheSqlBoxAndCtrlTabSwitchesThePage) {
  form_->PageControl1->setCurrentWidget(form_->TabSheet3);
  const QString sql = form_->MemoSQL->toPlainText();

  // A plain text edit takes Tab as a character by default, so the text is compared after the moves
  // too.
  Type(form_->MemoSQL, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form_->ButtonAbrir);
  // Type returns the focus to the box, so this move starts from MemoSQL and not from ButtonAbrir.
  Type(form_->MemoSQL, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), form_->DBGrid1);
  EXPECT_EQ(form_->MemoSQL->toPlainText(), sql);

  Type(form_->MemoSQL, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TabSheet1);
  EXPECT_EQ(form_->MemoSQL->toPlainText(), sql);
}

}  // namespace
}  // namespace velquor::configurator
