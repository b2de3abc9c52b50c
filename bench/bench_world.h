#pragma once

#include <optional>
#include <string>

#include "testing/oracle-standin/standin_database.h"
#include "tests/support/firebird_test_database.h"
#include "tests/support/scratch_folder.h"

namespace velquor::bench {

inline constexpr const char* kTable = "tarsinel.\"INTERFACE_ORCL\"";

// A stand-in Oracle database with rows pending rows of 200 characters, a Firebird database of the
// local server, and the settings of the pass in a scratch folder.
struct World {
  explicit World(int rows);
  void MakePendingAgain();
  int Pending();

  testing::ScratchFolder folder;
  std::string oracle_file = folder.File("oracle.db");
  oracle_standin::StandinDatabase oracle{oracle_file};
  testing::FirebirdTestDatabase firebird;
};

// The database operations of one pass (Firebird insert, commit, reopen; Oracle mark), nothing
// else; with_proofs, each delivery's proof as well, the previous one's dropped with the next
// commit. Returns the rows it moved.
int RunBareLoop(World& world, bool with_proofs = false);

}  // namespace velquor::bench
