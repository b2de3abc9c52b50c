#include "tests/support/journal_records.h"

#include <sstream>
#include <string>

#include "integration/pass/delivery_journal.h"
#include "tests/support/scratch_folder.h"

namespace velquor::testing {

std::string JournalRecords(const std::string& folder) {
  std::string records;
  std::string bytes = ReadFileBytes(folder + kDeliveryJournalFileName);
  std::erase(bytes, '\0');  // the room written ahead of the records
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("P ")) records += line + "\n";
  return records;
}

}  // namespace velquor::testing
