#pragma once

#include <QAbstractSpinBox>
#include <cstdint>

namespace velquor::configurator {

// The whole-number spin box of the minutes: steps of 5 from its buttons and the Up and Down
// keys, no bounds, and a value that is whatever whole number its text spells, or 0.
class MinutesSpinBox : public QAbstractSpinBox {
  Q_OBJECT

 public:
  static constexpr int32_t kStep = 5;

  explicit MinutesSpinBox(QWidget* parent = nullptr);

  int32_t value() const;
  void setValue(int32_t value);

  void stepBy(int steps) override;

 signals:
  // A typed character or Enter was refused; the window beeps.
  void keyRefused();

 protected:
  StepEnabled stepEnabled() const override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace velquor::configurator
