#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/pass/pass_fixture.h"

namespace velquor {
namespace {

// A query the stand-in ran, with SQLite's plan for it.
struct RanQuery {
  std::string sql;
  std::vector<std::string> plan;
};

// The stand-in writes every query it runs and its plan while VELQUOR_STANDIN_QUERY_PLANS names a
// file.
class WalkPlan : public ::testing::Test, public testing::PassFixture {
 protected:
  WalkPlan() {
    setenv("VELQUOR_STANDIN_QUERY_PLANS", plans_file.c_str(), 1);
    testing::WriteFileBytes(folder.File("Velquor.ini"), testing::ReadFileBytes(folder.File("Velquor.ini")) +
                                                            "ARQUIVO_METRICAS=" + folder.File("velquor.prom") + "\r\n");
  }
  ~WalkPlan() override { unsetenv("VELQUOR_STANDIN_QUERY_PLANS"); }

  void Insert(const std::string& dados, int n) {
    std::string script;
    for (int i = 0; i < n; ++i)
      script += std::string("INSERT INTO ") + kTable + " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', '" +
                dados + "', 'T', '1', 'A');\n";
    oracle.Run(script);
  }

  // The queries of the source table, in the order they ran.
  std::vector<RanQuery> SourceTableQueries() const {
    std::vector<RanQuery> queries;
    std::istringstream in(testing::ReadFileBytes(plans_file));
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("query: "))
        queries.push_back({line.substr(7), {}});
      else if (line.starts_with("plan: ") && !queries.empty())
        queries.back().plan.push_back(line.substr(6));
    }
    std::erase_if(queries, [](const RanQuery& q) { return q.sql.find("\"TARSINEL.INTERFACE_ORCL\"") == std::string::npos; });
    return queries;
  }

  std::string plans_file = folder.File("plans.txt");
};

// Each pass reads its rows from the status index in the index's order and stops at its bound; the
// walk from a position reads the rows after it, then those up to it. No query of a pass sorts the
// pending rows or reads the table's other rows.
TEST_F(WalkPlan, EveryQueryOfAPassSearchesByIndexAndSortsNothing) {
  Insert(std::string(501, 'x'), 10);  // failing rows at the head, pending after the first pass
  Insert("bom", 10);
  pass.IntegrarRegistros();  // from the first row
  Insert("bom", 5);
  pass.IntegrarRegistros();  // after the first pass's last row, then round to the first
  EXPECT_EQ(StoredDados(), std::vector<std::string>(15, "bom"));

  const std::vector<RanQuery> queries = SourceTableQueries();
  std::vector<std::string> walks;
  for (const RanQuery& q : queries) {
    ASSERT_FALSE(q.plan.empty()) << q.sql;
    for (const std::string& step : q.plan) {
      EXPECT_TRUE(step.starts_with("SEARCH TAB USING ")) << step << "\nin " << q.sql;
      EXPECT_THAT(step, ::testing::Not(::testing::HasSubstr("TEMP B-TREE"))) << q.sql;
    }
    if (q.sql.find("ORDER BY") == std::string::npos) continue;
    walks.push_back(q.sql);
    EXPECT_THAT(q.plan, ::testing::ElementsAre(::testing::StartsWith(
                            "SEARCH TAB USING INDEX INTERFACE_ORCL_STATUS (STATUS=?")))
        << q.sql;
  }
  ASSERT_EQ(walks.size(), 3u) << "the first pass's one range, the second pass's two";
  EXPECT_THAT(walks[0], ::testing::Not(::testing::HasSubstr(":1")));
  EXPECT_THAT(walks[1], ::testing::HasSubstr("TAB.ROWID > :1"));
  EXPECT_THAT(walks[2], ::testing::HasSubstr("TAB.ROWID <= :1"));
  EXPECT_THAT(walks[2], ::testing::HasSubstr("LIMIT :2"));
}

}  // namespace
}  // namespace velquor
