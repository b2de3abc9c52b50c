#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "integration/errors.h"

namespace velquor::firebird {

class Attachment;
class TransactionHandle;

// The proof of one delivery, a row of VELQUOR_ENTREGAS: committed with the row it stored in
// TMP_INTEGRACAO, dropped once its source row's "X" is committed in Oracle.
struct DeliveryProof {
  std::string rowid;        // the source row's ROWID as the pass reads it: the claim's key
  std::string fingerprint;  // DeliveryFingerprint of the values as stored
  int64_t nrecno = 0;       // the key TMP_INTEGRACAO gave the stored row
};

// A delivery of the row is committed or in hand elsewhere (another connection, another host): the
// row's turn comes in a later pass.
class DeliveryClaimed : public Error {
 public:
  using Error::Error;
};

inline constexpr const char* kProofsScript = "schema/velquor_entregas.sql";

// Whether a proof keeps this ROWID as it is: its column holds at most 128 ASCII characters, and
// a blank or a control character would not read back as the same ROWID in the walk's position.
// Oracle's own ROWIDs and UROWIDs of ordinary tables always fit; a gateway's or a view's may not.
bool ProofHoldsRowid(std::string_view rowid);
// Why a row with this ROWID cannot be delivered.
std::string RowidNotHeld(std::string_view rowid);

// Refuses, naming the script an administrator runs, unless the proofs' table is there and the
// login may read, insert and delete its rows (tried with none, in transaction, which is left as
// it was).
void CheckProofsUsable(Attachment& attachment, TransactionHandle& transaction, const std::string& user);

namespace delivery_proofs_sql {

inline constexpr const char* kInsert =
    "insert into VELQUOR_ENTREGAS (ROWID_ORIGEM, IMPRESSAO, NRECNO) values (?, ?, CAST(? AS BIGINT))";
// A proof goes by its row and the delivery it names: another delivery's proof of the same row,
// made once this one had gone, stays.
inline constexpr const char* kDelete =
    "delete from VELQUOR_ENTREGAS where ROWID_ORIGEM = ? and NRECNO = CAST(? AS BIGINT)";
inline constexpr const char* kSelectAll = "select ROWID_ORIGEM, IMPRESSAO, NRECNO from VELQUOR_ENTREGAS";

}  // namespace delivery_proofs_sql

}  // namespace velquor::firebird
