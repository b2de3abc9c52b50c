#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "integration/errors.h"
#include "integration/oracle/row.h"

namespace velquor::oracle {

class OracleConnection;
class Cursor;  // the open statement; defined where the OCI calls live

// What a value that the client cannot hand over whole (longer than the buffer its described
// width gives it) fails: the fetch that meets it (the preview grid shows whole rows or none), or
// its row alone (the pass's walk, so that one such row never holds up the others).
enum class UnreadableValue { kFailsTheFetch, kFailsItsRow };

// A query on an OracleConnection: rows are fetched in blocks of 50 into a client buffer as the
// walk advances; the current row can be edited and posted back to its table by ROWID.
class OracleQuery {
 public:
  explicit OracleQuery(OracleConnection& connection,
                       UnreadableValue unreadable = UnreadableValue::kFailsTheFetch);
  ~OracleQuery();
  OracleQuery(const OracleQuery&) = delete;
  OracleQuery& operator=(const OracleQuery&) = delete;

  // Replaces the statement text whole, without parameters; closes an open result.
  void SetSql(const std::string& text);
  const std::string& Sql() const { return sql_; }
  // The values of the text's :1, :2, ... bound by position at the next Open (an empty text binds
  // NULL), until the next SetSql.
  void SetParameters(std::vector<std::string> values) { parameters_ = std::move(values); }

  // Opens the result, connecting first with the connection's current parameters when it is
  // closed. An empty text is refused before anything reaches the server.
  void Open();
  // Drops the result and a pending edit. Closing a closed query is no error.
  void Close();
  bool Active() const;

  void First();
  bool Eof() const;    // true on a closed query
  void Next();         // fetches the next block when the buffer runs out
  int RecordCount();   // rows the open result selects (fetches the rest); 0 when closed

  // The current row's column as text: NULL as empty, CHAR without trailing blanks.
  // Throws when the query has no such column, and with kFailsItsRow when a value of the row
  // could not be read whole (the error names that column); the row can still be edited.
  std::string FieldAsString(const std::string& name) const;

  // Columns of the result, for the preview grid.
  int FieldCount() const;
  std::string FieldName(int index) const;

  // The client buffer, for the preview grid: rows fetched so far, and one more block.
  int FetchedRowCount() const;
  bool AllFetched() const;
  void FetchMore();
  // NULL as nullopt; the cell's text otherwise.
  std::optional<std::string> Cell(int row, int column) const;

  // Edit the current row, set columns by name from text, and post: one UPDATE of the changed
  // columns for the row's ROWID, committed at once; fails unless exactly one row changed.
  void Edit();
  void SetField(const std::string& name, const std::string& text);
  void Post();

  // The current row's ROWID as the query selected it, in the text form the update binds.
  // Throws when the query selects no ROWID or has no current row.
  std::string RowId() const;
  // Sets the column called name to text in the row of the query's table with this ROWID, but
  // only while that column still holds expected there; committed at once. Returns whether the
  // row changed: false when it holds another value or is gone. The query must be open.
  bool PostToRowId(const std::string& rowid, const std::string& name, const std::string& text,
                   const std::string& expected);

 private:
  friend class OracleConnection;
  void Detach();  // the connection is going away or closing

  void RequireActive() const;
  size_t ColumnIndex(const std::string& name) const;
  const Row& CurrentRow() const;
  size_t RowIdIndex() const;
  void FetchNextBlock();

  OracleConnection* connection_;
  const UnreadableValue unreadable_value_;
  std::string sql_;
  std::vector<std::string> parameters_;
  std::unique_ptr<Cursor> cursor_;
  std::vector<Row> rows_;  // every row fetched so far
  std::vector<std::optional<OracleError>> unreadable_;  // per row: why a value was not read whole
  size_t current_ = 0;
  bool eof_ = true;
  bool editing_ = false;
  Row edited_;                 // the current row with the values set since Edit
  std::vector<bool> changed_;  // per column: set since Edit
};

}  // namespace velquor::oracle
