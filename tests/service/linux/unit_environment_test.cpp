#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "service/linux/systemd_unit.h"

namespace velquor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// systemd starts a service with an empty environment, so the unit carries the Oracle client's
// folder as the installing shell names it.
TEST(UnitEnvironmentTest, TheClientFolderOfTheInstallingShellGoesIntoTheUnit) {
  const ServiceIdentity identity{"QVServicoIntegrador", "Velquor", "/opt/velquor/bin/Velquor"};
  unsetenv("ORACLE_HOME");
  unsetenv("LD_LIBRARY_PATH");
  EXPECT_THAT(UnitText(identity), Not(HasSubstr("ORACLE_HOME")));
  EXPECT_THAT(UnitText(identity), Not(HasSubstr("LD_LIBRARY_PATH")));

  setenv("LD_LIBRARY_PATH", "/opt/oracle/instantclient 19%\"x\\", 1);
  setenv("ORACLE_HOME", "/u01/app/oracle/product/19c", 1);
  const std::string unit = UnitText(identity);
  EXPECT_THAT(unit, HasSubstr("Type=notify\n"
                              "Environment=\"ORACLE_HOME=/u01/app/oracle/product/19c\"\n"
                              "Environment=\"LD_LIBRARY_PATH=/opt/oracle/instantclient 19%%\\\"x\\\\\"\n"));
  unsetenv("ORACLE_HOME");
  unsetenv("LD_LIBRARY_PATH");
}

}  // namespace
}  // namespace velquor
