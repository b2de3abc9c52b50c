#pragma once

#include <string>
#include <vector>

namespace velquor::oracle {

// The table a query reads, as written after the first FROM outside parentheses: a name, optionally
// schema-qualified, quoted or with a database link (tarsinel."INTERFACE_ORCL"). Throws Error when
// the query names no table there (a subquery, or no FROM at all).
std::string TableOfQuery(const std::string& select_sql);

// UPDATE <table> SET "C1"=:1,"C2"=:2 WHERE ROWID=:3 - the values and, last, the ROWID are bound.
std::string UpdateByRowidSql(const std::string& table, const std::vector<std::string>& columns);

// UPDATE <table> SET "C"=:1 WHERE ROWID=:2 AND "C"=:3 - changes the column only while it still
// holds the value bound last.
std::string UpdateByRowidWhileSql(const std::string& table, const std::string& column);

}  // namespace velquor::oracle
