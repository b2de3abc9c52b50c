#include "integration/firebird/own_attachments.h"

#include "integration/errors.h"
#include "integration/firebird/firebird_client.h"

namespace velquor::firebird {
namespace {

// Runs the select sql with its values in a transaction of its own (the monitoring tables are read
// afresh in each transaction) and returns its rows.
std::vector<TextRow> Run(Attachment& attachment, const std::string& sql, const std::vector<ParameterValue>& values) {
  TransactionHandle transaction(attachment);
  Statement statement(attachment, transaction, sql);
  std::vector<TextRow> rows = statement.Fetch(transaction, values);
  transaction.Commit();
  return rows;
}

}  // namespace

int64_t OwnAttachmentId(Attachment& attachment) {
  const std::vector<TextRow> rows = Run(attachment, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE", {});
  if (rows.empty() || !rows[0].at(0)) throw Error("Firebird gave no CURRENT_CONNECTION");
  return std::stoll(*rows[0][0]);
}

bool OwnAttachmentAlive(Attachment& attachment, int64_t id) {
  return !Run(attachment, "SELECT 1 FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CAST(? AS BIGINT)",
              {std::to_string(id)})
              .empty();
}

}  // namespace velquor::firebird
