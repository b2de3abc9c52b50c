#pragma once

#include <optional>
#include <string>

namespace velquor {

// What one pass did with the rows it selected, for the administrator's status line and the
// service's figures.
struct PassSummary {
  int selected = 0;   // pending rows the pass selected (at most 999)
  int delivered = 0;  // rows stored in Firebird and marked "X"
  int failed = 0;     // rows that got an error text and stay pending
  // Set when the databases could not be opened; the pass then ends without touching a row.
  std::optional<std::string> connection_error;
  // The database the pass was opening when that happened, with the setting that names it:
  // "Oracle (ORACLE=velquor)" or "Firebird (FIREBIRD=/srv/velquor.fdb)".
  std::string connection_target;
  bool oracle_opened = false;    // the source query opened
  bool firebird_opened = false;  // TMP_INTEGRACAO opened
  int settled = 0;  // delivery journal records that an earlier pass left open and this one settled
  // Open journal records when the pass ended; unknown when the journal could not be read.
  std::optional<int> unsettled{};
  // Every pending row of the source table after the rows were done, and those of them that carry
  // an error text; counted only when the settings name a figures file and the source query opened.
  std::optional<int> pending{};
  std::optional<int> pending_with_error{};
  // Rows left pending without an error text: an earlier delivery of theirs not settled yet, or
  // marked "X" by another process since the pass selected them.
  int skipped = 0;
  // A stop gave the pass up (TIntegracao::CancelPass) before it ended.
  bool stopped = false;
  // The walk came to the end of its selection.
  bool walked = false;
  // The Firebird connection broke after it had opened (a server restarted, a network cut, a call
  // given up): the pass ended at the row in hand.
  bool firebird_lost = false;

  // Selected rows the pass did not reach because it ended early.
  int NotReached() const { return selected - delivered - failed - skipped; }
};

}  // namespace velquor
