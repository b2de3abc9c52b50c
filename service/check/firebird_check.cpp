#include "service/check/firebird_check.h"

#include <algorithm>
#include <memory>
#include <set>

#include "integration/errors.h"
#include "integration/firebird/delivery_proofs.h"
#include "integration/firebird/firebird_client.h"
#include "integration/firebird/own_attachments.h"
#include "integration/firebird/tmp_integracao_statements.h"
#include "integration/pass/delivery_journal.h"
#include "integration/system/loaded_library.h"

namespace velquor {
namespace {

using firebird::Attachment;
using firebird::Statement;
using firebird::TransactionHandle;

// Puts the separator before each name but the first: {"A", "B"} gives "A, B". CheckInsertRight
// uses the result as an SQL column list, so the names must be valid there without quotes.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

void CheckTable(Attachment& attachment, const std::vector<std::string>& columns, CheckReport& report) {
  TransactionHandle transaction(attachment);
  // The system table keeps names in a blank-padded CHAR column; without TRIM the lookups in
  // present would not match.
  Statement select(attachment, transaction,
                   "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'TMP_INTEGRACAO'");
  std::set<std::string> present;
  for (const firebird::TextRow& row : select.Fetch(transaction)) present.insert(row.at(0).value_or(""));
  transaction.Rollback();
  // Asking the system table about an unknown table gives no rows rather than an error, so an empty
  // set is the sign that it is missing. The throw becomes the FAIL line in Try.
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
  // Selecting the table's own columns gives every value a fitting type without making one up, and
  // WHERE 1 = 0 leaves no row to insert.
  Statement insert(attachment, transaction,
                   "INSERT INTO TMP_INTEGRACAO (" + list + ") SELECT " + list + " FROM TMP_INTEGRACAO WHERE 1 = 0");
  insert.Execute(transaction, {});
  transaction.Rollback();
  report.Ok("Firebird insert right", "may insert into TMP_INTEGRACAO (tried with no row, rolled back)");
}

// The server's version, and whether its lookups see a row another connection holds uncommitted
// (as a conflict) or read past it (Firebird 4's ReadConsistency): then an unsettled delivery is
// only settled once the connection that made it is gone.
void CheckServer(Attachment& attachment, CheckReport& report) {
  // This asks for kConflict, but the server's configuration can override the mode; the query
  // therefore reads back the isolation mode in force for this very transaction.
  TransactionHandle transaction(attachment, firebird::UncommittedRows::kConflict);
  Statement select(attachment, transaction,
                   "SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'), "
                   "(SELECT MON$ISOLATION_MODE FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION) "
                   "FROM RDB$DATABASE");
  // RDB$DATABASE has exactly one row, so the first one is there to take.
  const firebird::TextRow row = select.Fetch(transaction).at(0);
  transaction.Rollback();
  constexpr const char* kReadConsistency = "4";
  const bool reads_past = row.at(1).value_or("") == kReadConsistency;
  report.Ok("Firebird server",
            "Firebird " + row.at(0).value_or("?") +
                (reads_past ? ": reads past rows other connections hold (ReadConsistency = 1); an unsettled delivery "
                              "is looked up once the connection that made it is gone"
                            : ": a row another connection holds is a conflict to a lookup; an unsettled delivery is "
                              "looked up once the connection that made it is gone"));
}

// The proofs' table the pass refuses to deliver without, and the proofs earlier passes left: rows
// stored in Firebird whose "X" the next pass settles.
void CheckProofs(Attachment& attachment, const std::string& user, CheckReport& report) {
  TransactionHandle transaction(attachment);
  firebird::CheckProofsUsable(attachment, transaction, user);
  Statement count(attachment, transaction, "SELECT COUNT(*) FROM VELQUOR_ENTREGAS");
  const std::string left = count.Fetch(transaction).at(0).at(0).value_or("0");
  transaction.Rollback();
  if (left == "0") {
    report.Ok("delivery proofs", "VELQUOR_ENTREGAS usable by " + user + ", no delivery left to settle");
  } else {
    report.Warn("delivery proofs", left + " deliveries stored in Firebird whose \"X\" the next pass settles");
  }
}

// Whether the login may end the service's abandoned connections (a delete of none, tried and
// rolled back): without it, a delivery such a connection holds keeps its row waiting.
void CheckEndRight(Attachment& attachment, const std::string& user, CheckReport& report) {
  const std::string item = "abandoned connections";
  try {
    TransactionHandle transaction(attachment);
    Statement statement(attachment, transaction, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID IS NULL");
    statement.Execute(transaction, {});
    transaction.Rollback();
  } catch (const std::exception& e) {
    report.Warn(item, user + " may not end the service's abandoned connections (" + e.what() +
                          "): a delivery one of them holds waits until the server lets it go; as SYSDBA: "
                          "GRANT DELETE ON MON$ATTACHMENTS TO USER " + user);
    return;
  }
  report.Ok(item, user + " may end the service's abandoned connections, known by their tag");
}

// The connections that made unsettled deliveries of an older version's journal and are still
// there: their rows wait until the server lets them go.
void CheckHeldDeliveries(Attachment& attachment, const std::string& folder, CheckReport& report) {
  std::vector<Delivery> open;
  try {
    open = DeliveryJournal::ReadOpen(folder);
  } catch (const std::exception&) {
    return;  // the journal's own line tells
  }
  for (const Delivery& delivery : open) {
    if (delivery.attachment == 0 || !firebird::OwnAttachmentAlive(attachment, delivery.attachment)) continue;
    report.Warn("Firebird held delivery",
                "delivery (NRECNO " + std::to_string(delivery.nrecno) + ") of the journal may still be committed by " +
                    "a connection that was there when it was made: its row waits until the server lets that " +
                    "connection go (a connection is never ended for it: its id alone does not say whose it is now)");
  }
}

}  // namespace

void CheckFirebird(const CamposConfiguracao& settings, const std::string& folder, CheckReport& report) {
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
  report.Try("Firebird server", [&] { CheckServer(*attachment, report); });
  report.Try("delivery proofs", [&] { CheckProofs(*attachment, settings.USUARIO_FIREBIRD, report); });
  CheckEndRight(*attachment, settings.USUARIO_FIREBIRD, report);
  report.Try("Firebird held delivery", [&] { CheckHeldDeliveries(*attachment, folder, report); });
}

}  // namespace velquor
