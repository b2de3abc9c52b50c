/*
 * Checks how the minutes box steps, reads its text and filters keys. Tests put a starting text
 * straight into the inner line edit, act through mouse clicks or key events, and then compare the
 * text, the value or the number of keyRefused signals. The text may be something that is no
 * number, and the value then counts as 0, which is also where a step starts from.
 */
#include "configurator/minutes_spin_box.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <climits>

namespace velquor::configurator {
namespace {

class MinutesSpinBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The box needs a real size and must be shown, because ClickButton works out its click
    // position from the box's rectangle.
    box_.resize(121, 22);
    box_.show();
  }

  // Bypasses the key handling, so the starting text does not depend on which keys the box accepts.
  void SetText(const QString& text) { box_.findChild<QLineEdit*>()->setText(text); }

  // Asks the style where it draws the button and clicks the middle of that area. The option is
  // filled in by hand because the spin box's own initStyleOption is protected.
  void ClickButton(QStyle::SubControl button) {
    QStyleOptionSpinBox option;
    option.initFrom(&box_);
    option.rect = box_.rect();
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                         QStyle::SC_SpinBoxEditField;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.frame = true;
    const QRect area = box_.style()->subControlRect(QStyle::CC_SpinBox, &option, button, &box_);
    ASSERT_TRUE(area.isValid());
    QTest::mouseClick(&box_, Qt::LeftButton, {}, area.center());
  }

  MinutesSpinBox box_;
};

TEST_F(MinutesSpinBoxTest, StartsAtFive) { EXPECT_EQ(box_.value(), 5); }

TEST_F(MinutesSpinBoxTest, ButtonsAndArrowKeysStepByFiveFromTheValueWithoutBounds) {
  enum Action { kUpButton, kDownButton, kUpKey, kDownKey };
  const struct {
    const char* text;
    Action action;
    const char* result;
  } cases[] = {
      {"5", kUpButton, "10"},
      {"0", kDownButton, "-5"},
      {"5", kUpKey, "10"},
      {"0", kDownKey, "-5"},
      {"-5", kDownButton, "-10"},
      {"1000000", kUpKey, "1000005"},
      {"", kUpButton, "5"},        // an empty box counts as 0
      {"1,5", kDownKey, "-5"},     // so does any text that is not a whole number
      {"2147483645", kUpButton, "-2147483646"},  // no upper bound: the 32-bit value wraps round
  };
  // The wrapping row in numbers: 2147483645 + 5 is 2147483650, and less 2^32 that gives
  // -2147483646.
  for (const auto& c : cases) {
    SetText(QString::fromUtf8(c.text));
    switch (c.action) {
      case kUpButton: ClickButton(QStyle::SC_SpinBoxUp); break;
      case kDownButton: ClickButton(QStyle::SC_SpinBoxDown); break;
      case kUpKey: QTest::keyClick(&box_, Qt::Key_Up); break;
      case kDownKey: QTest::keyClick(&box_, Qt::Key_Down); break;
    }
    EXPECT_EQ(box_.text(), QString::fromUtf8(c.result)) << c.text << " action " << c.action;
  }
}

TEST_F(MinutesSpinBoxTest, PageKeysDoNotStep) {
  QTest::keyClick(&box_, Qt::Key_PageUp);
  QTest::keyClick(&box_, Qt::Key_PageDown);
  EXPECT_EQ(box_.value(), 5);
}

TEST_F(MinutesSpinBoxTest, ValueIsTheWholeNumberItsTextSpellsOrZero) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"15", 15}, {"+7", 7}, {"-15", -15}, {"", 0}, {"-", 0}, {"+", 0}, {"1,5", 0},
      {"1.5", 0}, {"5-", 0}, {"2147483647", INT_MAX}, {"2147483648", 0},
  };
  // 2147483647 is the largest value that is read; one more counts as 0 and is not cut down to the
  // limit. Both 1,5 and 1.5 give 0, whichever separator the locale uses.
  for (const auto& c : cases) {
    SetText(QString::fromUtf8(c.text));
    EXPECT_EQ(box_.value(), c.value) << c.text;
  }
}

TEST_F(MinutesSpinBoxTest, AcceptsDigitsSignsTheDecimalSeparatorAndControlKeys) {
  QSignalSpy refused(&box_, &MinutesSpinBox::keyRefused);
  SetText({});
  const QString typed = QStringLiteral("0123456789+-") + QLocale().decimalPoint();
  QTest::keyClicks(&box_, typed);
  // The filter looks at single characters, so this sequence stays although it spells no number.
  EXPECT_EQ(box_.text(), typed);
  QTest::keyClick(&box_, Qt::Key_Backspace);
  QTest::keyClick(&box_, Qt::Key_Home);
  QTest::keyClick(&box_, Qt::Key_Delete);
  // Backspace removed the separator at the end, and Home with Delete the 0 at the front. With a
  // one-character separator, 13 characters become the 11 of 123456789+-.
  EXPECT_EQ(box_.text(), typed.mid(1, typed.size() - 2));
  EXPECT_EQ(refused.count(), 0);
}

TEST_F(MinutesSpinBoxTest, RefusesEveryOtherCharacterAndEnterWithoutChange) {
  QSignalSpy refused(&box_, &MinutesSpinBox::keyRefused);
  SetText(QStringLiteral("10"));
  QTest::keyClick(&box_, Qt::Key_A);
  QTest::keyClicks(&box_, QStringLiteral(" *x/"));
  QTest::sendKeyEvent(QTest::Click, &box_, Qt::Key_Eacute, QStringLiteral("é"), Qt::NoModifier);
  QTest::keyClick(&box_, Qt::Key_Return);
  QTest::keyClick(&box_, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(box_.text(), QStringLiteral("10"));
  // One signal for each refused key: A, the four characters of the string, é, Return and keypad
  // Enter make 1 + 4 + 1 + 2 = 8.
  EXPECT_EQ(refused.count(), 8);
}

}  // namespace
}  // namespace velquor::configurator
