#pragma once

#include <string>

namespace velquor::testing {

// The delivery record lines of the journal in folder (with their line ends), without the walk's
// position line: what says whether any delivery is left open.
std::string JournalRecords(const std::string& folder);

}  // namespace velquor::testing
