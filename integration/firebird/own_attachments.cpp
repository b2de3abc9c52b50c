#include "integration/firebird/own_attachments.h"

#include <thread>

#include "integration/errors.h"
#include "integration/firebird/firebird_client.h"

namespace velquor::firebird {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto kPollEvery = std::chrono::milliseconds(100);

// Runs sql with the one value id in a transaction of its own (the monitoring tables are read
// afresh in each transaction) and returns its rows.
std::vector<TextRow> Run(Attachment& attachment, const std::string& sql, const std::vector<ParameterValue>& values) {
  TransactionHandle transaction(attachment);
  Statement statement(attachment, transaction, sql);
  std::vector<TextRow> rows;
  if (statement.OutputColumns().empty()) {
    statement.Execute(transaction, values);
  } else {
    rows = statement.Fetch(transaction, values);
  }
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

OtherAttachment EndOwnAttachment(Attachment& attachment, int64_t id, std::chrono::milliseconds wait) {
  if (!OwnAttachmentAlive(attachment, id)) return OtherAttachment::kGone;
  Run(attachment, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CAST(? AS BIGINT)", {std::to_string(id)});
  // The server ends it on its own time: a call of it in hand is cancelled first.
  const auto deadline = SteadyClock::now() + wait;
  while (OwnAttachmentAlive(attachment, id)) {
    if (SteadyClock::now() >= deadline) return OtherAttachment::kStillThere;
    std::this_thread::sleep_for(kPollEvery);
  }
  return OtherAttachment::kEnded;
}

void CheckMayEndOwnAttachments(Attachment& attachment) {
  TransactionHandle transaction(attachment);
  Statement statement(attachment, transaction, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID IS NULL");
  statement.Execute(transaction, {});
  transaction.Rollback();
}

std::string EndStatement(int64_t id) {
  return "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(id);
}

std::string EndGrant(const std::string& user) { return "GRANT DELETE ON MON$ATTACHMENTS TO USER " + user; }

}  // namespace velquor::firebird
