/*
 * Ties one client transaction to a database object and to the tables working in it; a non-null
 * handle_ means active. The object registers its address with the database, whose Close uses it to
 * release tables and roll back, so the database must outlive it.
 */
#include "integration/firebird/firebird_transaction.h"

#include <algorithm>

#include "integration/errors.h"
#include "integration/firebird/firebird_client.h"
#include "integration/firebird/firebird_database.h"
#include "integration/firebird/tmp_integracao_table.h"

namespace velquor::firebird {

FirebirdTransaction::FirebirdTransaction(FirebirdDatabase& database) : database_(database) {
  database_.transactions_.push_back(this);
}

FirebirdTransaction::~FirebirdTransaction() {
  ReleaseTables();
  handle_.reset();  // rolls back quietly
  // Without this, a later Close would call through a dangling pointer.
  std::erase(database_.transactions_, this);
}

void FirebirdTransaction::Start() {
  if (Active()) throw Error("The transaction is already active");
  handle_ = std::make_unique<TransactionHandle>(AttachmentOfDatabase());
}

bool FirebirdTransaction::Active() const { return handle_ != nullptr; }

void FirebirdTransaction::Commit() {
  if (!Active()) throw Error("The transaction is not active");
  CloseTables();
  handle_->Commit();  // a failed commit leaves the transaction open, to be rolled back later
  handle_.reset();
}

void FirebirdTransaction::Rollback() {
  if (!Active()) throw Error("The transaction is not active");
  CloseTables();
  // Taken out of handle_ first, so Active() is false even if the client's rollback throws, unlike
  // Commit, which keeps the handle on failure.
  std::unique_ptr<TransactionHandle> handle = std::move(handle_);
  handle->Rollback();
}

void FirebirdTransaction::CloseTables() {
  for (TmpIntegracaoTable* table : tables_) table->Close();
}

void FirebirdTransaction::ReleaseTables() {
  for (TmpIntegracaoTable* table : tables_) table->ReleaseStatements();
}

Attachment& FirebirdTransaction::AttachmentOfDatabase() { return database_.OpenAttachment(); }

}  // namespace velquor::firebird
