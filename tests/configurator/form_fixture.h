#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "configurator/form_configuracao.h"
#include "tests/configurator/recording_notifier.h"
#include "tests/support/scratch_folder.h"

namespace velquor::configurator {

// A window over a scratch folder that stands for the executable's, recording its notices.
class FormFixture : public ::testing::Test {
 protected:
  // Creates the window, which loads the settings file of the scratch folder.
  TFormConfiguracao& Open() {
    form_ = std::make_unique<TFormConfiguracao>(folder_.path(), notifier_);
    return *form_;
  }

  void Press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Presses the button and returns what the press showed.
  std::vector<Notice> NoticesOf(QPushButton* button) {
    notifier_.notices.clear();
    Press(button);
    return notifier_.notices;
  }

  velquor::testing::ScratchFolder folder_;
  RecordingNotifier notifier_;
  std::unique_ptr<TFormConfiguracao> form_;
};

}  // namespace velquor::configurator
