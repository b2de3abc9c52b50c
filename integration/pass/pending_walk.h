#pragma once

#include <optional>
#include <string>
#include <vector>

#include "integration/oracle/oracle_connection.h"
#include "integration/oracle/oracle_query.h"
#include "integration/settings/settings.h"

namespace velquor {

// A statement of the walk, with the values bound to it by position.
struct WalkStatement {
  std::string sql;
  std::vector<std::string> values;
};

// The walk over the pending rows from a position (the last row a pass reached; empty: from the
// first) takes at most 999 of them in ROWID order, round from the row after the position to the
// first, so that rows failing at the head can never keep the rows behind them waiting: each
// pending row comes within ceil(pending / 999) passes. It reads them as ranges, each in the order
// of the status index: from the first row without a position; else the rows after it, then, when
// they are fewer than 999, the rows up to it, as many as the bound leaves (SecondWalkStatement,
// given how many the first selected).
WalkStatement FirstWalkStatement(const CamposConfiguracao& settings, const std::string& position);
std::optional<WalkStatement> SecondWalkStatement(const CamposConfiguracao& settings, const std::string& position,
                                                 int selected_by_first);

// The pass's walk, read like one query of the rows the walk takes: the current row, its edits and
// posts are those of the statement it came from.
class PendingWalk {
 public:
  explicit PendingWalk(oracle::OracleConnection& connection);

  // The walk from position for the next Open; closes an open walk.
  void SetWalk(const CamposConfiguracao& settings, const std::string& position);
  // The text of the statement opened last, or whose opening failed; empty before the first.
  const std::string& Sql() const { return opened_last_->Sql(); }

  // Opens the first statement and, when the walk reads one, the second: it fetches every row of
  // the first to know (at most 999). A failure leaves the walk closed.
  void Open();
  void Close();
  bool Active() const { return first_.Active(); }

  void First();
  bool Eof() const { return InHand().Eof(); }
  void Next();
  int RecordCount() { return first_.RecordCount() + second_.RecordCount(); }
  // The rows fetched so far, of both statements.
  int FetchedRowCount() const { return first_.FetchedRowCount() + second_.FetchedRowCount(); }

  std::string FieldAsString(const std::string& name) const { return InHand().FieldAsString(name); }
  std::string RowId() const { return InHand().RowId(); }
  void Edit() { InHand().Edit(); }
  void SetField(const std::string& name, const std::string& text) { InHand().SetField(name, text); }
  void Post() { InHand().Post(); }
  bool PostToRowId(const std::string& rowid, const std::string& name, const std::string& text,
                   const std::string& expected) {
    return first_.PostToRowId(rowid, name, text, expected);
  }

 private:
  const oracle::OracleQuery& InHand() const { return in_second_ ? second_ : first_; }
  oracle::OracleQuery& InHand() { return in_second_ ? second_ : first_; }
  // Moves to the second statement's first row once the first has none left, when it has one.
  void OnFirstsEnd();

  oracle::OracleQuery first_;
  oracle::OracleQuery second_;
  const oracle::OracleQuery* opened_last_ = &first_;
  CamposConfiguracao settings_;
  std::string position_;
  bool in_second_ = false;
};

}  // namespace velquor
