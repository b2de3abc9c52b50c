#include "integration/firebird/delivery_proofs.h"

#include "integration/firebird/firebird_client.h"

namespace velquor::firebird {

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
