#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/integration/pass/pass_fixture.h"
#include "tests/service/child_process.h"

namespace velquor {
namespace {

using testing::ChildProcess;

// Velquor /CHECK run from the folder of a pass fixture's settings.
class CheckProgram : public ::testing::Test, public testing::PassFixture {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(VELQUOR_PROGRAM, program_);
    chmod(folder.File("Velquor.ini").c_str(), 0600);
  }
  ChildProcess::Result Check(const std::string& library_path) {
    return ChildProcess::Run(program_, {"/CHECK"}, {{{"LD_LIBRARY_PATH", library_path}, {"ORACLE_HOME", ""}}, {}},
                             folder.path());
  }
  const std::string program_ = folder.File("Velquor");
};

TEST_F(CheckProgram, ExitsWithZeroWhenNothingFailedAndOneOtherwise) {
  const ChildProcess::Result working = Check(VELQUOR_ORACLE_STANDIN_DIR);
  EXPECT_EQ(working.exit_code, 0) << working.out << working.err;
  EXPECT_NE(working.out.find("\nOK    Oracle login             velquor@"), std::string::npos) << working.out;
  EXPECT_TRUE(working.out.ends_with(" OK, 0 WARN, 0 FAIL: the next pass can work\n")) << working.out;

  // Without the Oracle client the check goes on with Firebird and the log.
  const ChildProcess::Result broken = Check("");
  EXPECT_EQ(broken.exit_code, 1) << broken.out << broken.err;
  EXPECT_NE(broken.out.find("\nFAIL  Oracle client library  "), std::string::npos) << broken.out;
  EXPECT_NE(broken.out.find("\nOK    Firebird login  "), std::string::npos) << broken.out;
  EXPECT_TRUE(broken.out.ends_with(" OK, 0 WARN, 1 FAIL: the next pass cannot work as set up\n")) << broken.out;
}

}  // namespace
}  // namespace velquor
