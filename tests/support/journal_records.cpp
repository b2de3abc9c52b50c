#include "tests/support/journal_records.h"

#include <sstream>

#include "integration/pass/delivery_journal.h"
#include "tests/support/scratch_folder.h"

namespace velquor::testing {

std::string JournalRecords(const std::string& folder) {
  std::string records;
  std::istringstream lines(ReadFileBytes(folder + kDeliveryJournalFileName));
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("P ")) records += line + "\n";
  return records;
}

}  // namespace velquor::testing
