#include "service/check/oracle_check.h"

#include <memory>

#include "integration/errors.h"
#include "integration/ascii_case.h"
#include "integration/system/loaded_library.h"
#include "integration/oracle/oci_client.h"
#include "integration/oracle/update_statement.h"

namespace velquor {
namespace {

using oracle::Cursor;
using oracle::Session;

void CheckLibrary(const CamposConfiguracao& settings, CheckReport& report) {
  oracle::LoadClientLibrary(settings.TNSPATH);
  const std::string version = oracle::ClientVersion();
  report.Ok("Oracle client library", LoadedLibraryPath("libclntsh").value_or("loaded") +
                                          (version.empty() ? "" : ", version " + version));
}

size_t CountRows(Cursor& cursor) {
  std::vector<oracle::Row> rows;
  while (!cursor.Exhausted()) cursor.FetchBlock(rows);
  return rows.size();
}

std::string PendingText(Session& session, const CamposConfiguracao& settings, size_t selected) {
  std::string text = "pending rows: " + std::to_string(selected);
  if (selected < static_cast<size_t>(kMostRowsAPass)) return text;
  // A full selection: how many wait in all.
  const auto count = session.OpenCursor(CountPendingSql(settings));
  std::vector<oracle::Row> rows;
  count->FetchBlock(rows);
  return text + " in the next pass (its most), " + rows.at(0).at(0).value_or("?") + " in all";
}

// The described name of the query's column called name, as the pass's update writes it.
std::string DescribedName(const Cursor& cursor, const std::string& name) {
  for (const oracle::ColumnDescription& column : cursor.Columns())
    if (EqualsIgnoringCase(column.name, name)) return column.name;
  throw Error("the source query has no column " + name);
}

void CheckUpdateRight(Session& session, const Cursor& cursor, const CamposConfiguracao& settings,
                      CheckReport& report) {
  const std::vector<std::string> columns = {DescribedName(cursor, settings.FIELD_STATUS),
                                            DescribedName(cursor, settings.FIELD_ERRO)};
  // The pass's own update, for a NULL ROWID: checked and run by the server, matching no row.
  const std::string update = oracle::UpdateByRowidSql(oracle::TableOfQuery(settings.SQL_ORACLE), columns);
  session.Execute(update, {{}, {}, {}});
  session.Rollback();
  report.Ok("Oracle status and error", "may update " + columns[0] + " and " + columns[1]);
}

}  // namespace

void CheckOracle(const CamposConfiguracao& settings, CheckReport& report) {
  if (!report.Try("Oracle client library", [&] { CheckLibrary(settings, report); })) return;
  std::unique_ptr<Session> session;
  if (!report.Try("Oracle login", [&] {
        session = std::make_unique<Session>(settings.CAMINHO_ORACLE, settings.USUARIO_ORACLE, settings.SENHA_ORACLE);
        report.Ok("Oracle login", settings.USUARIO_ORACLE + "@" + settings.CAMINHO_ORACLE);
      }))
    return;
  std::unique_ptr<Cursor> cursor;
  if (!report.Try("Oracle source query", [&] {
        cursor = session->OpenCursor(settings.SQL_ORACLE, {{}});  // the walk from its first row
        report.Ok("Oracle source query", PendingText(*session, settings, CountRows(*cursor)));
      }))
    return;
  report.Try("Oracle status and error", [&] { CheckUpdateRight(*session, *cursor, settings, report); });
}

}  // namespace velquor
