#pragma once

#include <memory>
#include <vector>

namespace velquor::firebird {

class Attachment;
class FirebirdDatabase;
class TmpIntegracaoTable;
class TransactionHandle;  // defined where the Firebird API calls live

// The one transaction of a connection: read committed, record versions, no wait.
class FirebirdTransaction {
 public:
  explicit FirebirdTransaction(FirebirdDatabase& database);
  ~FirebirdTransaction();
  FirebirdTransaction(const FirebirdTransaction&) = delete;
  FirebirdTransaction& operator=(const FirebirdTransaction&) = delete;

  FirebirdDatabase& Database() { return database_; }
  void Start();
  bool Active() const;
  // Closes the tables first, then commits; the tables stay closed whether or not it succeeded.
  void Commit();
  // Ends the transaction without storing anything.
  void Rollback();

 private:
  friend class FirebirdDatabase;
  friend class TmpIntegracaoTable;
  void CloseTables();
  // Before the attachment goes: closes the tables and frees their prepared statements.
  void ReleaseTables();
  // The attachment of the open database; throws when it is closed.
  Attachment& AttachmentOfDatabase();

  FirebirdDatabase& database_;
  std::unique_ptr<TransactionHandle> handle_;
  std::vector<TmpIntegracaoTable*> tables_;
};

}  // namespace velquor::firebird
