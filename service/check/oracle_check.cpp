#include "service/check/oracle_check.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "integration/errors.h"
#include "integration/ascii_case.h"
#include "integration/system/loaded_library.h"
#include "integration/oracle/oci_client.h"
#include "integration/oracle/update_statement.h"
#include "integration/pass/delivery_journal.h"
#include "integration/pass/pending_walk.h"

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

std::vector<oracle::Row> ReadRows(Cursor& cursor) {
  std::vector<oracle::Row> rows;
  while (!cursor.Exhausted()) cursor.FetchBlock(rows);
  return rows;
}

std::unique_ptr<Cursor> OpenWalkStatement(Session& session, const WalkStatement& statement) {
  std::vector<oracle::BoundText> values;
  for (const std::string& value : statement.values) values.push_back({value});
  return session.OpenCursor(statement.sql, values);
}

size_t ColumnIndex(const Cursor& cursor, const std::string& name) {
  const std::vector<oracle::ColumnDescription>& columns = cursor.Columns();
  for (size_t i = 0; i < columns.size(); ++i)
    if (EqualsIgnoringCase(columns[i].name, name)) return i;
  throw Error("the source query has no column " + name);
}

// Where the walk of the pending rows stands; from the first row when the journal cannot be read
// (its own line says why).
std::string WalkPosition(const std::string& folder) {
  try {
    return DeliveryJournal::ReadPosition(folder);
  } catch (const std::exception&) {
    return {};
  }
}

// The first line of an error text, as a report line shows it.
std::string FirstLine(const std::string& text) {
  constexpr size_t kLongest = 160;
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  return line.size() > kLongest ? line.substr(0, kLongest) + "..." : line;
}

// Rows of the next pass that carry an error text from an earlier one: when they are most of it,
// a systematic refusal (a column too short, a trigger, a constraint) is likely, which every pass
// meets again until someone mends it.
void CheckFailingRows(const std::vector<oracle::Row>& rows, size_t error_column, CheckReport& report) {
  std::map<std::string, size_t> errors;
  size_t failed = 0;
  for (const oracle::Row& row : rows) {
    const std::optional<std::string>& error = row.at(error_column);
    if (!error || error->empty()) continue;
    ++failed;
    ++errors[FirstLine(*error)];
  }
  if (failed == 0) return;
  const auto most = std::max_element(errors.begin(), errors.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  const std::string text = std::to_string(failed) + " of the next pass's " + std::to_string(rows.size()) +
                           " rows failed before, most often (" + std::to_string(most->second) + "): " + most->first;
  if (failed * 2 > rows.size())
    report.Warn("Oracle failing rows", text);
  else
    report.Ok("Oracle failing rows", text);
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
  return cursor.Columns().at(ColumnIndex(cursor, name)).name;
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

void CheckOracle(const CamposConfiguracao& settings, const std::string& folder, CheckReport& report) {
  if (!report.Try("Oracle client library", [&] { CheckLibrary(settings, report); })) return;
  std::unique_ptr<Session> session;
  if (!report.Try("Oracle login", [&] {
        session = std::make_unique<Session>(settings.CAMINHO_ORACLE, settings.USUARIO_ORACLE, settings.SENHA_ORACLE);
        report.Ok("Oracle login", settings.USUARIO_ORACLE + "@" + settings.CAMINHO_ORACLE);
      }))
    return;
  std::unique_ptr<Cursor> cursor;
  std::vector<oracle::Row> rows;
  if (!report.Try("Oracle source query", [&] {
        // The rows the next pass takes: from where the walk stands.
        const std::string position = WalkPosition(folder);
        cursor = OpenWalkStatement(*session, FirstWalkStatement(settings, position));
        rows = ReadRows(*cursor);
        if (const auto second = SecondWalkStatement(settings, position, static_cast<int>(rows.size()))) {
          const std::vector<oracle::Row> more = ReadRows(*OpenWalkStatement(*session, *second));
          rows.insert(rows.end(), more.begin(), more.end());
        }
        report.Ok("Oracle source query", PendingText(*session, settings, rows.size()));
        CheckFailingRows(rows, ColumnIndex(*cursor, settings.FIELD_ERRO), report);
      }))
    return;
  report.Try("Oracle status and error", [&] { CheckUpdateRight(*session, *cursor, settings, report); });
}

}  // namespace velquor
