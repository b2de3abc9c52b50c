#pragma once

#include <gtest/gtest.h>

#include <string>

#include "integration/oracle/oracle_connection.h"
#include "testing/oracle-standin/standin_database.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/standin_probe.h"

namespace velquor::oracle {

// piece written times times over.
std::string Repeat(const std::string& piece, int times);

// A stand-in database with the interface tables, the user USUARIO (password "senha") and an
// Oracle connection that has not been opened yet. Every test ends with no handle left live.
class StandinTest : public ::testing::Test {
 protected:
  StandinTest();
  void TearDown() override;

  // The parameter list the programs build, in their order.
  void SetParams(const std::string& database, const std::string& user, const std::string& password);
  void SetParams() { SetParams(db_path, "usuario", "senha"); }
  // Pending interface rows: DADOS "row 1" .. "row n", ACAO "INS", STATUS "A".
  void InsertPendingRows(int n);

  velquor::testing::ScratchFolder folder;
  std::string db_path = folder.File("velq.db");
  oracle_standin::StandinDatabase db{db_path};
  OracleDriverLink link;
  OracleConnection connection{link};
};

}  // namespace velquor::oracle
