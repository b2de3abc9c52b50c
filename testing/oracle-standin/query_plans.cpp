#include "testing/oracle-standin/query_plans.h"

#include <cstdlib>
#include <fstream>

#include "testing/oracle-standin/ora_errors.h"
#include "testing/oracle-standin/sqlite_access.h"

namespace velquor::oracle_standin {

void RecordQueryPlan(sqlite3* db, const std::string& sql) {
  const char* path = std::getenv("VELQUOR_STANDIN_QUERY_PLANS");
  if (!path || !*path) return;
  std::string record = "query: ";
  for (const char c : sql) record += c == '\r' || c == '\n' ? ' ' : c;
  record += '\n';
  SqliteStatement plan(db, "EXPLAIN QUERY PLAN " + sql);
  while (plan.Step()) record += "plan: " + ColumnValue(plan.get(), 3).value_or("") + "\n";
  std::ofstream file(path, std::ios::binary | std::ios::app);
  file << record;
  if (!file.flush()) throw FromSqlite("cannot write the query plans to " + std::string(path));
}

}  // namespace velquor::oracle_standin
