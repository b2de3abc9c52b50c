#include "service/check/firebird_check.h"

#include <algorithm>
#include <memory>
#include <set>

#include "integration/errors.h"
#include "integration/firebird/firebird_client.h"
#include "integration/firebird/tmp_integracao_statements.h"
#include "integration/system/loaded_library.h"

namespace velquor {
namespace {

using firebird::Attachment;
using firebird::Statement;
using firebird::TransactionHandle;

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

void CheckTable(Attachment& attachment, const std::vector<std::string>& columns, CheckReport& report) {
  TransactionHandle transaction(attachment);
  Statement select(attachment, transaction,
                   "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'TMP_INTEGRACAO'");
  std::set<std::string> present;
  for (const firebird::TextRow& row : select.Fetch(transaction)) present.insert(row.at(0).value_or(""));
  transaction.Rollback();
  if (present.empty()) throw Error("the table is missing (see schema/tmp_integracao.sql)");
  std::vector<std::string> missing;
  std::copy_if(columns.begin(), columns.end(), std::back_inserter(missing),
               [&](const std::string& c) { return !present.contains(c); });
  if (!missing.empty()) throw Error("lacks the columns " + Joined(missing));
  report.Ok("TMP_INTEGRACAO", "has the " + std::to_string(columns.size()) + " columns the pass writes");
}

void CheckInsertRight(Attachment& attachment, const std::vector<std::string>& columns, CheckReport& report) {
  TransactionHandle transaction(attachment);
  // The server checks the right when the insert runs, even when it inserts no row.
  const std::string list = Joined(columns);
  Statement insert(attachment, transaction,
                   "INSERT INTO TMP_INTEGRACAO (" + list + ") SELECT " + list + " FROM TMP_INTEGRACAO WHERE 1 = 0");
  insert.Execute(transaction, {});
  transaction.Rollback();
  report.Ok("Firebird insert right", "may insert into TMP_INTEGRACAO (tried with no row, rolled back)");
}

}  // namespace

void CheckFirebird(const CamposConfiguracao& settings, CheckReport& report) {
  if (settings.CAMINHO_FIREBIRD.empty()) {
    report.Fail("Firebird login", "FIREBIRD is empty: no database to write into");
    return;
  }
  firebird::CallWatch watch;  // the pass's time limits, here too
  std::unique_ptr<Attachment> attachment;
  std::string refused;
  try {
    attachment = std::make_unique<Attachment>(
        firebird::AttachParameters{settings.CAMINHO_FIREBIRD, settings.USUARIO_FIREBIRD, settings.SENHA_FIREBIRD,
                                   "ISO8859_1"},
        watch);
  } catch (const std::exception& e) {
    refused = e.what();
  }
  const auto library = LoadedLibraryPath("libfbclient");
  if (!library) {
    report.Fail("Firebird client library", refused);
    return;
  }
  report.Ok("Firebird client library", *library);
  if (!attachment) {
    report.Fail("Firebird login", refused);
    return;
  }
  report.Ok("Firebird login", settings.USUARIO_FIREBIRD + "@" + settings.CAMINHO_FIREBIRD);
  const std::vector<std::string> columns(firebird::tmp_integracao_sql::kInsertColumns.begin(),
                                         firebird::tmp_integracao_sql::kInsertColumns.end());
  if (!report.Try("TMP_INTEGRACAO", [&] { CheckTable(*attachment, columns, report); })) return;
  report.Try("Firebird insert right", [&] { CheckInsertRight(*attachment, columns, report); });
}

}  // namespace velquor
