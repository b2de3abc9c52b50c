#include "integration/firebird/own_attachments.h"

#include <thread>

#include "integration/errors.h"
#include "integration/firebird/firebird_client.h"
#include "integration/time_limits.h"

namespace velquor::firebird {
namespace {

// Runs sql with its values in a transaction of its own (the monitoring tables are read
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

constexpr const char* kTagged =
    "EXISTS (SELECT 1 FROM MON$CONTEXT_VARIABLES V WHERE V.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
    "AND V.MON$VARIABLE_NAME = 'VELQUOR_CONEXAO' AND V.MON$VARIABLE_VALUE = ?)";

bool TaggedThere(Attachment& attachment, const TaggedAttachment& other) {
  return !Run(attachment,
              std::string("SELECT 1 FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = CAST(? AS BIGINT) AND ") + kTagged,
              {std::to_string(other.id), other.tag})
              .empty();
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

void TagAttachment(Attachment& attachment, const std::string& tag) {
  Run(attachment, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'VELQUOR_CONEXAO', ?) FROM RDB$DATABASE", {tag});
}

std::vector<TaggedAttachment> TaggedAttachments(Attachment& attachment, const std::string& prefix) {
  std::vector<TaggedAttachment> tagged;
  for (const TextRow& row : Run(attachment,
                                "SELECT V.MON$ATTACHMENT_ID, V.MON$VARIABLE_VALUE FROM MON$CONTEXT_VARIABLES V "
                                "WHERE V.MON$VARIABLE_NAME = 'VELQUOR_CONEXAO' AND V.MON$ATTACHMENT_ID <> "
                                "CURRENT_CONNECTION AND V.MON$VARIABLE_VALUE STARTING WITH ?",
                                {prefix})) {
    tagged.push_back({std::stoll(row.at(0).value_or("0")), row.at(1).value_or("")});
  }
  return tagged;
}

bool EndTaggedAttachment(Attachment& attachment, const TaggedAttachment& other, std::chrono::milliseconds wait) {
  Run(attachment, std::string("DELETE FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = CAST(? AS BIGINT) AND ") + kTagged,
      {std::to_string(other.id), other.tag});
  // The server ends it on its own time: a call of it in hand is cancelled first.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (TaggedThere(attachment, other)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kConnectionEndPoll);
  }
  return true;
}

}  // namespace velquor::firebird
