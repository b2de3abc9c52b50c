#pragma once

#include <sqlite3.h>

#include <string>

namespace velquor::oracle_standin {

// With VELQUOR_STANDIN_QUERY_PLANS naming a file, each query a session runs is appended to it, so
// that a test sees how the query reads its tables: a line "query: " with its SQLite text (line
// breaks as blanks), then a line "plan: " for each step of SQLite's EXPLAIN QUERY PLAN of it.
// Without the variable, nothing.
void RecordQueryPlan(sqlite3* db, const std::string& sql);

}  // namespace velquor::oracle_standin
