#include "service/check/delivery_journal_check.h"

#include "integration/pass/delivery_journal.h"

namespace velquor {

void CheckDeliveryJournal(const std::string& folder, CheckReport& report) {
  const std::string item = "delivery journal";
  report.Try(item, [&] {
    const size_t open = DeliveryJournal::ReadOpen(folder).size();
    const std::string path = folder + kDeliveryJournalFileName;
    if (open == 0) {
      report.Ok(item, "no unsettled delivery in " + path);
    } else {
      report.Warn(item, std::to_string(open) + " unsettled deliveries an older version left in " + path +
                            ": stored in Firebird or not, their rows lack the \"X\"; each pass tries to settle them "
                            "and skips their rows meanwhile (see the activity log)");
    }
  });
}

}  // namespace velquor
