#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace velquor::oracle_standin {

// What the rewrite needs to know of the session and the database.
struct RewriteContext {
  std::string user;              // the logged-on user, upper case; empty for the database helper
  std::set<std::string> tables;  // the stand-in's table names, "SCHEMA.TABLE"
};

// The SQLite statement for an Oracle statement (the rewrite is described in README.md):
// - schema.table (either part quoted or not) becomes the table "SCHEMA.TABLE" when that table
//   exists, or when it is being created; an unquoted part counts in upper case;
// - a bare table name after FROM, JOIN, UPDATE or INTO becomes "USER.TABLE" when that exists;
// - ROWNUM < n and ROWNUM <= n, one term ANDed into the outermost WHERE, become LIMIT n-1 / n
//   (refused with ORA-03001 beside an ORDER BY, which Oracle applies after ROWNUM);
// - FETCH FIRST n ROWS ONLY at the end becomes LIMIT n (FETCH FIRST :n, LIMIT :n);
// - in CREATE TABLE, VARCHAR2(n CHAR) becomes "VARCHAR2 CHAR(n)" and VARCHAR2(n BYTE) VARCHAR2(n).
// ROWID needs nothing: SQLite has one.
std::string RewriteForSqlite(std::string_view sql, const RewriteContext& context);

// Oracle takes one statement at a time and no ';' after it: ORA-00911.
void RefuseStatementSeparator(std::string_view sql);

// The OCI_ATTR_STMT_TYPE value of a statement, from its first word.
uint16_t StatementType(std::string_view sql);

inline constexpr uint16_t kSelectStatement = 1;

}  // namespace velquor::oracle_standin
