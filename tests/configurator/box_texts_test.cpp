/*
 * Checks the title made from the program's path, the full stop added to error texts and the box
 * built for each kind of notice, each with a table of cases.
 */
#include <gtest/gtest.h>

#include <QMessageBox>

#include "configurator/application_title.h"
#include "configurator/error_box_text.h"
#include "configurator/message_box_notifier.h"

namespace velquor::configurator {
namespace {

// Only the file name counts, so the dot in /a.b/ cuts nothing. From velquorPanel.old.bak the part
// before the first dot is left, its first letter stays as it is and the P is lowered. A name that
// begins with a dot gives an empty title.
TEST(ApplicationTitle, IsTheFileNameCutAtItsFirstDotWithTheRestLowered) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"/opt/velquor/bin/Velquorpanel", "Velquorpanel"},
      {"/opt/velquor/bin/VELQUORPANEL.EXE", "Velquorpanel"},
      {"/a.b/velquorPanel.old.bak", "velquorpanel"},
      {"Configurador", "Configurador"},
      {"/x/.hidden", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplicationTitle(QString::fromUtf8(c.path)), QString::fromUtf8(c.title)) << c.path;
  }
}

// "Above" is meant in character order: blank (32), '!' (33), ')' (41), '-' (45) and the stop
// itself (46) add nothing, while '/' (47) and '0' (48) get a stop. An empty text stays empty.
TEST(ErrorBoxText, AddsAFullStopOnlyAfterACharacterAboveIt) {
  const struct {
    const char* error;
    const char* shown;
  } cases[] = {
      {"Database name is missing", "Database name is missing."},
      {"Unable to write to /x/Velquor.INI", "Unable to write to /x/Velquor.INI."},
      {"ends with a stop.", "ends with a stop."},
      {"ends with a bang!", "ends with a bang!"},
      {"(ends with a bracket)", "(ends with a bracket)"},
      {"ends with a blank ", "ends with a blank "},
      {"ends with a dash -", "ends with a dash -"},
      {"ends with a slash /", "ends with a slash /."},
      {"ends with a digit 0", "ends with a digit 0."},
      {"acentuação", "acentuação."},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorBoxText(QString::fromUtf8(c.error)), QString::fromUtf8(c.shown)) << c.error;
  }
}

TEST(MakeBox, GivesEachKindItsTitleIconAndASingleOkButton) {
  const struct {
    BoxKind kind;
    const char* title;
    QMessageBox::Icon icon;
  } cases[] = {
      {BoxKind::kInformation, "Information", QMessageBox::Information},
      {BoxKind::kMessage, "Velquorpanel", QMessageBox::NoIcon},
      {BoxKind::kError, "Velquorpanel", QMessageBox::Critical},
  };
  for (const auto& c : cases) {
    const auto box = MakeBox(c.kind, QStringLiteral("<b>texto</b>"), QStringLiteral("Velquorpanel"),
                             nullptr);
    // The information box has a title of its own; the other two take the title passed in.
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->text(), QStringLiteral("<b>texto</b>"));
    // Plain text shows the tags as typed, where the default format of QMessageBox would turn them
    // into bold.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
  }
}

}  // namespace
}  // namespace velquor::configurator
