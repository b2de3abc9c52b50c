#include "integration/oracle/oracle_query.h"

#include "integration/ascii_case.h"
#include "integration/errors.h"
#include "integration/oracle/column_fit.h"
#include "integration/oracle/oci_client.h"
#include "integration/oracle/oracle_connection.h"
#include "integration/oracle/update_statement.h"

namespace velquor::oracle {

OracleQuery::OracleQuery(OracleConnection& connection, UnreadableValue unreadable)
    : connection_(&connection), unreadable_value_(unreadable) {
  connection.queries_.push_back(this);
}

OracleQuery::~OracleQuery() {
  Close();
  if (connection_) std::erase(connection_->queries_, this);
}

void OracleQuery::SetSql(const std::string& text) {
  Close();
  sql_ = text;
  parameters_.clear();  // they belong to the text they were set for
}

void OracleQuery::Open() {
  if (Active()) return;
  if (sql_.find_first_not_of(" \t\r\n") == std::string::npos)
    throw Error("OracleQuery: the statement text is empty");
  if (!connection_) throw Error("OracleQuery: the query has no connection");
  if (!connection_->Connected()) connection_->Open();
  std::vector<BoundText> values;
  for (const std::string& text : parameters_) values.push_back({text});
  cursor_ = connection_->session_->OpenCursor(sql_, values);
  try {
    FetchNextBlock();
  } catch (...) {
    Close();
    throw;
  }
  current_ = 0;
  eof_ = rows_.empty();
}

void OracleQuery::Close() {
  cursor_.reset();
  rows_.clear();
  unreadable_.clear();
  current_ = 0;
  eof_ = true;
  editing_ = false;
}

bool OracleQuery::Active() const { return cursor_ != nullptr; }

void OracleQuery::Detach() { Close(); }

void OracleQuery::RequireActive() const {
  if (!Active()) throw Error("OracleQuery: Cannot perform this operation on a closed dataset");
}

void OracleQuery::FetchNextBlock() {
  if (unreadable_value_ == UnreadableValue::kFailsItsRow)
    cursor_->FetchBlock(rows_, unreadable_);
  else
    cursor_->FetchBlock(rows_);
}

void OracleQuery::First() {
  RequireActive();
  editing_ = false;
  current_ = 0;
  eof_ = rows_.empty();
}

bool OracleQuery::Eof() const { return !Active() || eof_; }

void OracleQuery::Next() {
  RequireActive();
  editing_ = false;
  if (current_ + 1 >= rows_.size()) FetchNextBlock();
  if (current_ + 1 < rows_.size())
    ++current_;
  else
    eof_ = true;
}

int OracleQuery::RecordCount() {
  if (!Active()) return 0;
  while (!cursor_->Exhausted()) FetchNextBlock();
  return static_cast<int>(rows_.size());
}

size_t OracleQuery::ColumnIndex(const std::string& name) const {
  RequireActive();
  const std::vector<ColumnDescription>& columns = cursor_->Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (EqualsIgnoringCase(columns[i].name, name)) return i;
  }
  throw Error("OracleQuery: Field '" + name + "' not found");
}

const Row& OracleQuery::CurrentRow() const { return editing_ ? edited_ : rows_[current_]; }

std::string OracleQuery::FieldAsString(const std::string& name) const {
  const size_t index = ColumnIndex(name);
  if (rows_.empty()) return {};
  if (current_ < unreadable_.size() && unreadable_[current_]) throw *unreadable_[current_];
  return CurrentRow()[index].value_or("");
}

int OracleQuery::FieldCount() const { return Active() ? static_cast<int>(cursor_->Columns().size()) : 0; }

std::string OracleQuery::FieldName(int index) const {
  if (index < 0 || index >= FieldCount()) throw Error("OracleQuery: there is no column " + std::to_string(index));
  return cursor_->Columns()[static_cast<size_t>(index)].name;
}

int OracleQuery::FetchedRowCount() const { return static_cast<int>(rows_.size()); }

bool OracleQuery::AllFetched() const { return !Active() || cursor_->Exhausted(); }

void OracleQuery::FetchMore() {
  if (Active()) FetchNextBlock();
}

std::optional<std::string> OracleQuery::Cell(int row, int column) const {
  if (row < 0 || row >= FetchedRowCount() || column < 0 || column >= FieldCount())
    throw Error("OracleQuery: there is no cell at row " + std::to_string(row) + ", column " + std::to_string(column));
  return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void OracleQuery::Edit() {
  RequireActive();
  if (rows_.empty()) throw Error("OracleQuery: there is no row to edit");
  if (editing_) return;
  editing_ = true;
  edited_ = rows_[current_];
  changed_.assign(edited_.size(), false);
}

void OracleQuery::SetField(const std::string& name, const std::string& text) {
  const size_t index = ColumnIndex(name);
  if (!editing_) throw Error("OracleQuery: the query is not in edit mode");
  const bool single_byte = IsSingleByteCharacterSet(connection_->session_->DatabaseCharacterSet());
  const std::string fitted = FitToColumn(text, cursor_->Columns()[index], single_byte);
  edited_[index] = fitted.empty() ? FieldValue() : FieldValue(fitted);
  changed_[index] = true;
}

size_t OracleQuery::RowIdIndex() const {
  const std::vector<ColumnDescription>& columns = cursor_->Columns();
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].rowid) return i;
  throw Error("OracleQuery: the query selects no ROWID, so its rows cannot be updated");
}

std::string OracleQuery::RowId() const {
  RequireActive();
  if (rows_.empty()) throw Error("OracleQuery: there is no current row");
  return rows_[current_][RowIdIndex()].value_or("");
}

namespace {

// Runs one update of at most one row and commits it; on failure rolls back and throws.
unsigned long ExecuteAndCommit(Session& session, const std::string& update, const std::vector<BoundText>& values) {
  unsigned long changed = 0;
  try {
    changed = session.Execute(update, values);
    if (changed > 1)
      throw Error("OracleQuery: the update changed " + std::to_string(changed) + " rows instead of 1");
  } catch (const Error&) {
    // Nothing may stay uncommitted, since the programs never hold a transaction open; the
    // failure of the update is what the caller must see, not that of the rollback.
    try {
      session.Rollback();
    } catch (const Error&) {
    }
    throw;
  }
  session.Commit();
  return changed;
}

}  // namespace

void OracleQuery::Post() {
  RequireActive();
  if (!editing_) return;
  const std::vector<ColumnDescription>& columns = cursor_->Columns();
  std::vector<std::string> names;
  std::vector<BoundText> values;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!changed_[i]) continue;
    names.push_back(columns[i].name);
    values.push_back({edited_[i].value_or(""), columns[i].max_bytes});
  }
  if (names.empty()) {
    editing_ = false;
    return;
  }
  values.push_back({rows_[current_][RowIdIndex()].value_or("")});
  const unsigned long changed =
      ExecuteAndCommit(*connection_->session_, UpdateByRowidSql(TableOfQuery(sql_), names), values);
  if (changed != 1)
    throw Error("OracleQuery: the update changed " + std::to_string(changed) + " rows instead of 1");
  rows_[current_] = edited_;
  editing_ = false;
}

bool OracleQuery::PostToRowId(const std::string& rowid, const std::string& name, const std::string& text,
                              const std::string& expected) {
  const size_t index = ColumnIndex(name);
  const ColumnDescription& column = cursor_->Columns()[index];
  const std::string update = UpdateByRowidWhileSql(TableOfQuery(sql_), column.name);
  return ExecuteAndCommit(*connection_->session_, update,
                          {{text, column.max_bytes}, {rowid}, {expected, column.max_bytes}}) == 1;
}

}  // namespace velquor::oracle
