// The program's own connections through the server's monitoring tables: what the login sees and
// may end with the schema's grant, and what it may not.

#include "integration/firebird/own_attachments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "integration/errors.h"
#include "integration/firebird/firebird_database.h"
#include "integration/firebird/firebird_transaction.h"
#include "integration/firebird/tmp_integracao_table.h"
#include "tests/support/error_text.h"
#include "tests/support/firebird_test_database.h"

namespace velquor::firebird {
namespace {

using ::testing::HasSubstr;
using velquor::testing::ErrorText;
using velquor::testing::FirebirdTestDatabase;

constexpr auto kWait = std::chrono::seconds(30);

class OwnAttachments : public ::testing::Test {
 protected:
  void Open(FirebirdDatabase& database, const std::string& user, const std::string& password) {
    database.SetDatabaseName(db.ServerPath());
    database.SetLogin(user, password);
    database.SetCharacterSet("ISO8859_1");
    database.Open();
  }
  FirebirdTestDatabase db;
};

TEST_F(OwnAttachments, TheLoginEndsItsOwnConnectionAndItsUncommittedInsertWithIt) {
  FirebirdDatabase held;
  Open(held, "TAVUN", "vel2tq9");
  FirebirdTransaction transaction(held);
  TmpIntegracaoTable table(transaction);
  table.Open();
  table.Append();
  const LocalDateTime now{2026, 12, 14, 12, 0, 0, 0};
  table.Post(TargetRow{"INS", "held", now, now, "T", "1", "PROCESSAR"});

  FirebirdDatabase pass;
  Open(pass, "TAVUN", "vel2tq9");
  ASSERT_NE(held.AttachmentId(), pass.AttachmentId());
  EXPECT_EQ(pass.EndAttachment(held.AttachmentId(), kWait), OtherAttachment::kEnded);
  EXPECT_EQ(pass.EndAttachment(held.AttachmentId(), kWait), OtherAttachment::kGone);

  // Its insert can never be committed now, and its connection knows it is gone.
  EXPECT_THAT(ErrorText<FirebirdError>([&] { transaction.Commit(); }), HasSubstr("shutdown"));
  EXPECT_TRUE(held.CallsBroken());
  EXPECT_NO_THROW(held.Close());
  EXPECT_TRUE(db.Query("SELECT * FROM TMP_INTEGRACAO").empty());
}

TEST_F(OwnAttachments, TheLoginSeesAndEndsNoConnectionOfAnother) {
  FirebirdDatabase administrator;
  const char* password = std::getenv("VELQUOR_FB_SYSDBA_PASSWORD");
  Open(administrator, "SYSDBA", password && *password ? password : "masterkey");
  FirebirdDatabase pass;
  Open(pass, "TAVUN", "vel2tq9");
  EXPECT_EQ(pass.EndAttachment(administrator.AttachmentId(), kWait), OtherAttachment::kGone);
  // Still there: a new statement on it works.
  FirebirdTransaction transaction(administrator);
  TmpIntegracaoTable table(transaction);
  EXPECT_NO_THROW(table.Open());
}

TEST_F(OwnAttachments, WithoutTheGrantTheLoginIsRefusedWithTheServersWords) {
  db.RunSql("REVOKE DELETE ON MON$ATTACHMENTS FROM USER TAVUN;\nCOMMIT;\n");
  FirebirdDatabase held;
  Open(held, "TAVUN", "vel2tq9");
  FirebirdDatabase pass;
  Open(pass, "TAVUN", "vel2tq9");
  EXPECT_THAT(ErrorText<FirebirdError>([&] { pass.EndAttachment(held.AttachmentId(), kWait); }),
              HasSubstr("no permission for DELETE access to TABLE MON$ATTACHMENTS"));
  EXPECT_FALSE(held.CallsBroken());
}

}  // namespace
}  // namespace velquor::firebird
