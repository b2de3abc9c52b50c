#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "integration/firebird/engine_texts.h"

namespace velquor::firebird {
namespace {

using ::testing::HasSubstr;

// Each on-disk structure is named by the Firebird release that writes it, so that the
// administrator knows which gbak makes the backup and which the restore; a database newer than
// the engine is not to be carried back but opened by its own version.
TEST(EngineTexts, NameTheReleaseOfEachOnDiskStructure) {
  struct Case {
    OnDiskStructure found, supported;
    const char* made_by;
    const char* engine;
    const char* way_out;
  };
  const Case cases[] = {
      {{12, 0}, {13, 0}, "made by Firebird 3 (on-disk structure 12.0)", "engine here, Firebird 4 (on-disk structure 13.0)",
       "a backup with Firebird 3's gbak (gbak -b /d.fdb /d.fdb.fbk) and a restore with Firebird 4's (gbak -c "
       "/d.fdb.fbk /d.fdb); then, as SYSDBA, GRANT DELETE ON MON$ATTACHMENTS TO USER TAVUN again"},
      {{11, 2}, {12, 2}, "made by Firebird 2.5 (on-disk structure 11.2)", "engine here, Firebird 3",
       "a backup with Firebird 2.5's gbak"},
      {{13, 0}, {12, 2}, "made by Firebird 4 (on-disk structure 13.0)", "engine here, Firebird 3 (on-disk structure 12.2)",
       "the database is newer than the engine. Open it with Firebird 4: its server (FIREBIRD=host:/d.fdb)"},
      {{13, 1}, {13, 0}, "made by Firebird 5 (on-disk structure 13.1)", "engine here, Firebird 4", "newer"},
      {{14, 0}, {13, 0}, "made by a Firebird release of on-disk structure 14.0", "engine here, Firebird 4", "newer"},
  };
  for (const Case& c : cases) {
    const std::string text = OtherOnDiskStructureText("/d.fdb", c.found, c.supported, "TAVUN");
    EXPECT_THAT(text, HasSubstr(c.made_by));
    EXPECT_THAT(text, HasSubstr(c.engine));
    EXPECT_THAT(text, HasSubstr(c.way_out));
  }
}

}  // namespace
}  // namespace velquor::firebird
