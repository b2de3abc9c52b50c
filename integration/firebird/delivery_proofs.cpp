#include "integration/firebird/delivery_proofs.h"

#include <algorithm>

#include "integration/firebird/firebird_client.h"

namespace velquor::firebird {
namespace {

constexpr size_t kLongestRowid = 128;  // VELQUOR_ENTREGAS.ROWID_ORIGEM

bool Visible(char c) { return c > ' ' && c < 0x7f; }

}  // namespace

bool ProofHoldsRowid(std::string_view rowid) {
  return !rowid.empty() && rowid.size() <= kLongestRowid && std::all_of(rowid.begin(), rowid.end(), Visible);
}

std::string RowidNotHeld(std::string_view rowid) {
  const std::string why = rowid.empty()                  ? "is empty"
                          : rowid.size() > kLongestRowid ? "is " + std::to_string(rowid.size()) + " bytes long"
                                                         : "holds a blank, a control character or a letter outside ASCII";
  return "The ROWID of this row " + why + ": the proof of a delivery holds at most " + std::to_string(kLongestRowid) +
         " ASCII letters, digits and signs, so the row cannot be delivered; select the rows through a ROWID Oracle "
         "gives them";
}

void CheckProofsUsable(Attachment& attachment, TransactionHandle& transaction, const std::string& user) {
  // The server checks a right when a statement runs, even one that touches no row.
  try {
    for (const char* sql :
         {"insert into VELQUOR_ENTREGAS (ROWID_ORIGEM, IMPRESSAO, NRECNO) "
          "select ROWID_ORIGEM, IMPRESSAO, NRECNO from VELQUOR_ENTREGAS where 1 = 0",
          "delete from VELQUOR_ENTREGAS where 1 = 0"}) {
      Statement statement(attachment, transaction, sql);
      statement.Execute(transaction, {});
    }
  } catch (const FirebirdError& e) {
    throw FirebirdError(e.code(), std::string(e.what()) +
                                      "\n-no delivery can be proved in this database: the table VELQUOR_ENTREGAS "
                                      "is missing or " + user + " may not read, insert and delete its rows; as the "
                                      "database's owner or SYSDBA run " + kProofsScript,
                        e.connection_lost());
  }
}

}  // namespace velquor::firebird
