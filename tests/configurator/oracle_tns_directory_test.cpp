// In a process of its own: the Oracle client takes its TNS directory when it is first loaded.
#include <gtest/gtest.h>

#include "tests/configurator/oracle_form_fixture.h"

namespace velquor::configurator {
namespace {

class OracleTnsDirectoryTest : public OracleFormFixture {};

TEST_F(OracleTnsDirectoryTest, AChangedBoxKeepsTheDirectoryOfTheFirstLoad) {
  velquor::testing::ScratchFolder empty_tns;
  OpenWithLogin();
  // The connect identifier "velq" names <TNS directory>/velq.db.
  form_->EditBancoOracle->setText(QStringLiteral("velq"));
  form_->editTNS->setText(QString::fromStdString(folder_.path()));
  EXPECT_EQ(NoticesOf(form_->btTestaOracle), std::vector<Notice>{kOracleConnected});

  form_->editTNS->setText(QString::fromStdString(empty_tns.path()));
  EXPECT_EQ(NoticesOf(form_->btTestaOracle), std::vector<Notice>{kOracleConnected});
  EXPECT_EQ(form_->FDPhysOracleDriverLink1.TnsDirectory(), empty_tns.path());
}

}  // namespace
}  // namespace velquor::configurator
