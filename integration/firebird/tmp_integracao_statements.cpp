/*
 * Builds the insert text on first use and keeps it; walking kInsertColumns once gives columns and
 * places the same order, which InsertPlace must match for values to land.
 */
#include "integration/firebird/tmp_integracao_statements.h"

namespace velquor::firebird::tmp_integracao_sql {

const std::string& InsertSql() {
  static const std::string sql = [] {
    std::string columns, places;
    for (const char* column : kInsertColumns) {
      columns += (columns.empty() ? "" : ", ") + std::string(column);
      places += places.empty() ? "?" : ", ?";
    }
    return "insert into TMP_INTEGRACAO\n  (" + columns + ")\nvalues\n  (" + places + ")\nreturning NRECNO";
  }();
  return sql;
}

}  // namespace velquor::firebird::tmp_integracao_sql
