#include "service/check/delivery_journal_check.h"

#include "integration/pass/delivery_journal.h"

namespace velquor {

void CheckDeliveryJournal(const std::string& folder, bool pass_running, CheckReport& report) {
  const std::string item = "delivery journal";
  report.Try(item, [&] {
    const size_t open =
        DeliveryJournal::ReadOpen(folder, pass_running ? DeliveryJournal::LastRecord::kInHand
                                                       : DeliveryJournal::LastRecord::kCounted)
            .size();
    const std::string path = folder + kDeliveryJournalFileName;
    const std::string beside = pass_running ? "; the delivery the running pass has in hand is not counted" : "";
    if (open == 0) {
      report.Ok(item, "no unsettled delivery in " + path + beside);
    } else {
      report.Warn(item, std::to_string(open) + " unsettled deliveries in " + path +
                            ": stored in Firebird or not, their rows lack the \"X\"; each pass tries to settle them "
                            "and skips their rows meanwhile (see the activity log)" + beside);
    }
  });
}

}  // namespace velquor
