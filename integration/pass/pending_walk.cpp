#include "integration/pass/pending_walk.h"

namespace velquor {

WalkStatement FirstWalkStatement(const CamposConfiguracao& settings, const std::string& position) {
  if (position.empty()) return {settings.SQL_ORACLE, {}};
  return {PendingAfterSql(settings), {position}};
}

std::optional<WalkStatement> SecondWalkStatement(const CamposConfiguracao& settings, const std::string& position,
                                                 int selected_by_first) {
  if (position.empty() || selected_by_first >= kMostRowsAPass) return std::nullopt;
  return WalkStatement{PendingUpToSql(settings), {position, std::to_string(kMostRowsAPass - selected_by_first)}};
}

// A value too long to read fails its row alone, never the walk.
PendingWalk::PendingWalk(oracle::OracleConnection& connection)
    : first_(connection, oracle::UnreadableValue::kFailsItsRow),
      second_(connection, oracle::UnreadableValue::kFailsItsRow) {}

void PendingWalk::SetWalk(const CamposConfiguracao& settings, const std::string& position) {
  Close();
  const WalkStatement first = FirstWalkStatement(settings, position);
  first_.SetSql(first.sql);
  first_.SetParameters(first.values);
  second_.SetSql({});
  opened_last_ = &first_;
  settings_ = settings;
  position_ = position;
}

void PendingWalk::Open() {
  if (Active()) return;
  opened_last_ = &first_;
  first_.Open();
  in_second_ = false;
  const std::optional<WalkStatement> second = SecondWalkStatement(settings_, position_, first_.RecordCount());
  if (!second) return;
  opened_last_ = &second_;
  second_.SetSql(second->sql);
  second_.SetParameters(second->values);
  try {
    second_.Open();
  } catch (...) {
    first_.Close();
    throw;
  }
}

void PendingWalk::Close() {
  first_.Close();
  second_.Close();
  in_second_ = false;
}

void PendingWalk::First() {
  first_.First();
  in_second_ = false;
  if (first_.Eof()) OnFirstsEnd();
}

void PendingWalk::Next() {
  InHand().Next();
  if (!in_second_ && first_.Eof()) OnFirstsEnd();
}

void PendingWalk::OnFirstsEnd() {
  if (!second_.Active()) return;
  second_.First();
  in_second_ = !second_.Eof();
}

}  // namespace velquor
