#include "integration/firebird/tmp_integracao_table.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "integration/errors.h"
#include "integration/firebird/firebird_client.h"
#include "integration/firebird/firebird_database.h"
#include "integration/firebird/firebird_transaction.h"
#include "integration/firebird/tmp_integracao_statements.h"
#include "integration/text_encoding.h"

namespace velquor::firebird {
namespace {

struct ExpectedColumn {
  const char* name;
  ColumnKind kind;
  const char* kind_text;
};

constexpr ExpectedColumn kColumns[] = {
    {"ACAO", ColumnKind::kText, "text"},
    {"DADOS", ColumnKind::kText, "text"},
    {"DATA", ColumnKind::kDate, "a date"},
    {"HORA", ColumnKind::kTime, "a time of day"},
    {"TIPO", ColumnKind::kText, "text"},
    {"VERSAO", ColumnKind::kText, "text"},
    {"STATUS", ColumnKind::kText, "text"},
    {"ERRO", ColumnKind::kText, "text"},
    {"STATUS_INTEGRACAO", ColumnKind::kText, "text"},
    {"ERRO_INTEGRACAO", ColumnKind::kText, "text"},
    {"NRECNO", ColumnKind::kInteger, "an integer"},
};

std::string Prefixed(const std::string& text) {
  return std::string(TmpIntegracaoTable::kName) + ": " + text;
}

// The table is only of use when it has every column the service writes, each of its kind.
void CheckColumns(const std::vector<Column>& columns) {
  for (const ExpectedColumn& expected : kColumns) {
    auto found = std::find_if(columns.begin(), columns.end(),
                              [&](const Column& column) { return column.name == expected.name; });
    if (found == columns.end()) {
      throw Error(Prefixed("TMP_INTEGRACAO has no column " + std::string(expected.name)));
    }
    if (found->kind != expected.kind) {
      throw Error(Prefixed("column " + std::string(expected.name) + " of TMP_INTEGRACAO is not " +
                           expected.kind_text));
    }
  }
}

Error ClosedDataset() { return Error(Prefixed("Cannot perform this operation on a closed dataset")); }

ParameterValue Text(const std::string& utf8) {
  if (utf8.empty()) return std::monostate{};
  return Utf8ToLatin1(utf8);
}

// The row's values in the places of the insert.
std::vector<ParameterValue> InsertValues(const TargetRow& row) {
  using namespace tmp_integracao_sql;
  // ERRO, STATUS_INTEGRACAO, ERRO_INTEGRACAO and NRECNO stay NULL, sent explicitly: a default
  // declared in the database does not apply to them, and the database gives NRECNO its value.
  std::vector<ParameterValue> values(kInsertPlaces);
  values[kAcao] = Text(row.ACAO);
  values[kDados] = Text(row.DADOS);
  values[kData] = Date{row.DATA.year, row.DATA.month, row.DATA.day};
  values[kHora] = TimeOfDay{row.HORA.hour, row.HORA.minute, row.HORA.second, row.HORA.millisecond};
  values[kTipo] = Text(row.TIPO);
  values[kVersao] = Text(row.VERSAO);
  values[kStatus] = Text(row.STATUS);
  return values;
}

}  // namespace

DeliveredValues AsStored(const DeliveredValues& values) {
  const auto stored = [](const std::string& utf8) { return Latin1ToUtf8(Utf8ToLatin1(utf8)); };
  return {stored(values.ACAO), stored(values.DADOS), stored(values.TIPO), stored(values.VERSAO)};
}

// The table's statements, prepared on one attachment.
class PreparedStatements {
 public:
  PreparedStatements(Attachment& attachment, TransactionHandle& transaction, const std::string& user)
      : select_(attachment, transaction, tmp_integracao_sql::kSelect) {
    CheckColumns(select_.OutputColumns());
    insert_ = std::make_unique<Statement>(attachment, transaction, tmp_integracao_sql::InsertSql());
    select_key_ = std::make_unique<Statement>(attachment, transaction, tmp_integracao_sql::kSelectKey);
    CheckProofsUsable(attachment, transaction, user);
    insert_proof_ = std::make_unique<Statement>(attachment, transaction, delivery_proofs_sql::kInsert);
    delete_proof_ = std::make_unique<Statement>(attachment, transaction, delivery_proofs_sql::kDelete);
    select_proofs_ = std::make_unique<Statement>(attachment, transaction, delivery_proofs_sql::kSelectAll);
  }

  void Select(TransactionHandle& transaction) {
    select_.Fetch(transaction);  // the row with key 1, if any, is never used
  }

  int64_t Insert(TransactionHandle& transaction, const TargetRow& row) {
    const std::optional<TextRow> returned = insert_->Execute(transaction, InsertValues(row));
    if (!returned || returned->size() != 1 || !returned->at(0))
      throw Error(Prefixed("the insert returned no NRECNO"));
    return std::stoll(*returned->at(0));
  }

  std::optional<DeliveredValues> SelectKey(TransactionHandle& transaction, int64_t nrecno) {
    const std::vector<TextRow> rows = select_key_->Fetch(transaction, {std::to_string(nrecno)});
    if (rows.empty()) return std::nullopt;
    const auto text = [&](size_t column) { return Latin1ToUtf8(rows[0].at(column).value_or("")); };
    return DeliveredValues{text(0), text(1), text(2), text(3)};
  }

  void InsertProof(TransactionHandle& transaction, const DeliveryProof& proof) {
    try {
      insert_proof_->Execute(transaction, {proof.rowid, proof.fingerprint, std::to_string(proof.nrecno)});
    } catch (const FirebirdError& e) {
      if (e.key_conflict()) throw DeliveryClaimed(e.what());
      throw;
    }
  }

  void DeleteProof(TransactionHandle& transaction, const DeliveryProof& proof) {
    delete_proof_->Execute(transaction, {proof.rowid, std::to_string(proof.nrecno)});
  }

  std::vector<DeliveryProof> SelectProofs(TransactionHandle& transaction) {
    std::vector<DeliveryProof> proofs;
    for (const TextRow& row : select_proofs_->Fetch(transaction)) {
      proofs.push_back({row.at(0).value_or(""), row.at(1).value_or(""), std::stoll(row.at(2).value_or("0"))});
    }
    return proofs;
  }

 private:
  Statement select_;
  std::unique_ptr<Statement> insert_;
  std::unique_ptr<Statement> select_key_;
  std::unique_ptr<Statement> insert_proof_;
  std::unique_ptr<Statement> delete_proof_;
  std::unique_ptr<Statement> select_proofs_;
};

TmpIntegracaoTable::TmpIntegracaoTable(FirebirdTransaction& transaction) : transaction_(transaction) {
  transaction_.tables_.push_back(this);
}

TmpIntegracaoTable::~TmpIntegracaoTable() {
  ReleaseStatements();
  std::erase(transaction_.tables_, this);
}

void TmpIntegracaoTable::Open() {
  if (Active()) return;
  FirebirdDatabase& database = transaction_.Database();
  if (!database.Connected()) database.Open();
  if (!transaction_.Active()) transaction_.Start();
  if (!statements_) {
    statements_ = std::make_unique<PreparedStatements>(transaction_.AttachmentOfDatabase(),
                                                       *transaction_.handle_, database.User());
  }
  statements_->Select(*transaction_.handle_);
  open_ = true;
  appending_ = false;
}

void TmpIntegracaoTable::Close() {
  open_ = false;
  appending_ = false;
}

bool TmpIntegracaoTable::Active() const { return open_; }

void TmpIntegracaoTable::ReleaseStatements() {
  Close();
  statements_.reset();
}

void TmpIntegracaoTable::Append() {
  if (!Active()) throw ClosedDataset();
  appending_ = true;
}

int64_t TmpIntegracaoTable::Post(const TargetRow& row) {
  if (!Active()) throw ClosedDataset();
  if (!appending_) throw Error(Prefixed("No row has been begun"));
  appending_ = false;  // a refused row is discarded as well
  return statements_->Insert(*transaction_.handle_, row);
}

std::optional<DeliveredValues> TmpIntegracaoTable::StoredRow(int64_t nrecno, UncommittedRows uncommitted) {
  if (!Active()) throw ClosedDataset();
  // A transaction of its own; with kConflict it reads nothing past a change not yet committed
  // where the server allows it.
  TransactionHandle lookup(transaction_.AttachmentOfDatabase(), uncommitted);
  std::optional<DeliveredValues> row = statements_->SelectKey(lookup, nrecno);
  lookup.Commit();
  return row;
}

void TmpIntegracaoTable::Cancel() { appending_ = false; }

void TmpIntegracaoTable::PostProof(const DeliveryProof& proof) {
  if (!Active()) throw ClosedDataset();
  statements_->InsertProof(*transaction_.handle_, proof);
}

void TmpIntegracaoTable::DropProof(const DeliveryProof& proof) {
  if (!Active()) throw ClosedDataset();
  statements_->DeleteProof(*transaction_.handle_, proof);
}

std::vector<DeliveryProof> TmpIntegracaoTable::Proofs() {
  if (!statements_) throw ClosedDataset();  // prepared once opened, kept across commits
  TransactionHandle reading(transaction_.AttachmentOfDatabase());
  std::vector<DeliveryProof> proofs = statements_->SelectProofs(reading);
  reading.Commit();
  return proofs;
}

}  // namespace velquor::firebird
