#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "integration/firebird/delivery_proofs.h"
#include "integration/firebird/firebird_client.h"
#include "integration/log/date_time_text.h"

namespace velquor::firebird {

class FirebirdTransaction;
class PreparedStatements;  // the table's prepared statements, defined with the table

// The values the service writes into a new row of TMP_INTEGRACAO. Empty texts go as NULL;
// ERRO, STATUS_INTEGRACAO, ERRO_INTEGRACAO and NRECNO always go as explicit NULLs.
struct TargetRow {
  std::string ACAO;
  std::string DADOS;
  LocalDateTime DATA{};  // its date part is used
  LocalDateTime HORA{};  // its time of day is used, to the millisecond
  std::string TIPO;
  std::string VERSAO;
  std::string STATUS;
};

// The values of a stored row that tell which source row it came from; NULL as empty.
struct DeliveredValues {
  std::string ACAO;
  std::string DADOS;
  std::string TIPO;
  std::string VERSAO;
  bool operator==(const DeliveredValues&) const = default;
};

// What a row stores of these values and reads back: the texts after the conversion to the
// connection's ISO8859_1 ('?' for a character it lacks). A delivery is known by this form.
DeliveredValues AsStored(const DeliveredValues& values);

// The table object FB_TMP_INTEGRACAO on a database and its transaction, with the proofs of its
// deliveries (VELQUOR_ENTREGAS), which commit in the same transactions as its rows.
class TmpIntegracaoTable {
 public:
  static constexpr const char* kName = "FB_TMP_INTEGRACAO";

  explicit TmpIntegracaoTable(FirebirdTransaction& transaction);
  ~TmpIntegracaoTable();
  TmpIntegracaoTable(const TmpIntegracaoTable&) = delete;
  TmpIntegracaoTable& operator=(const TmpIntegracaoTable&) = delete;

  // Attaches when the database is closed, starts the transaction when it is not active, and runs
  // the table's select. The first open on a connection also refuses a database without a usable
  // table of proofs (see CheckProofsUsable).
  void Open();
  void Close();
  bool Active() const;

  // Begins a new row; on a closed table throws
  // "FB_TMP_INTEGRACAO: Cannot perform this operation on a closed dataset".
  void Append();
  // Runs the insert of the row begun by Append inside the open transaction and returns the key
  // NRECNO the database gave it; a refused row is discarded and the table stays open.
  int64_t Post(const TargetRow& row);
  // The row with this key as committed; nothing when none is stored. With kConflict, throws the
  // client's conflict error while another transaction holds an uncommitted change of that key
  // (Firebird 3, and 4 with ReadConsistency = 0; Firebird 4 by default reads past it).
  std::optional<DeliveredValues> StoredRow(int64_t nrecno, UncommittedRows uncommitted = UncommittedRows::kConflict);
  // Discards the row begun by Append, if any.
  void Cancel();

  // Inserts a delivery's proof inside the open transaction. Throws DeliveryClaimed when its row
  // has a proof already: committed, or held uncommitted by another transaction (a connection given
  // up, another instance's pass).
  void PostProof(const DeliveryProof& proof);
  // Deletes a delivery's proof inside the open transaction; none there is no error.
  void DropProof(const DeliveryProof& proof);
  // The committed proofs, read in a transaction of their own; also between a commit and the next
  // open, once the table was opened on the connection.
  std::vector<DeliveryProof> Proofs();

 private:
  friend class FirebirdTransaction;
  // Frees the prepared statements, which belong to the attachment that is about to go.
  void ReleaseStatements();

  FirebirdTransaction& transaction_;
  // Prepared at the first open on an attachment and kept across commits, so that a reopen costs
  // a new transaction and the select only.
  std::unique_ptr<PreparedStatements> statements_;
  bool open_ = false;
  bool appending_ = false;
};

}  // namespace velquor::firebird
