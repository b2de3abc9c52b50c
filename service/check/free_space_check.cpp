#include "service/check/free_space_check.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "integration/pass/delivery_journal.h"
#include "integration/system/file_trust.h"

namespace velquor {
namespace {

struct Place {
  std::string folder;  // with its trailing '/'
  long needed = 0;
};

// The folder in which the file at path lies, behind its trusted links; nothing for a link the
// pass would refuse anyway (the line of its file says so).
std::optional<std::string> TrustedFolderOf(const std::string& path) {
  try {
    const std::string folder = FolderOf(TrustedLinkTarget(path));
    return folder.ends_with('/') ? folder : folder + "/";
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void CheckPlace(const Place& place, CheckReport& report) {
  const std::string item = "free space";
  struct statvfs fs {};
  if (statvfs(place.folder.c_str(), &fs) != 0) {
    report.Fail(item, place.folder + ": " + std::strerror(errno));
    return;
  }
  // The room an unprivileged user, the service's, may still take.
  const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  const std::string needed = std::to_string(place.needed) + " bytes a pass may need";
  if (free == 0) {
    report.Fail(item, place.folder + ": no room left: the next pass cannot write its log or its journal; free some room");
  } else if (free < static_cast<unsigned long long>(place.needed)) {
    report.Warn(item, place.folder + ": " + std::to_string(free) + " bytes free, less than the " + needed +
                          ": free some room");
  } else {
    report.Ok(item, place.folder + ": " + std::to_string(free) + " bytes free, more than the " + needed);
  }
}

// What a pass may need for the journal in folder; nothing for a journal the pass could not open
// (the journal's own line says so).
std::optional<long> JournalRoom(const std::string& folder) {
  try {
    return DeliveryJournal::MostRoomAPassTakes(folder);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void CheckFreeSpace(const std::string& folder, CheckReport& report) {
  // What each file system must hold, in the order the files come.
  std::map<dev_t, Place> places;
  std::vector<dev_t> order;
  std::vector<std::pair<const char*, long>> files{{kActivityLogFileName, kLogRoomBytes}};
  if (const std::optional<long> journal = JournalRoom(folder)) files.emplace_back(kDeliveryJournalFileName, *journal);
  for (const auto& [name, needed] : files) {
    const std::optional<std::string> place = TrustedFolderOf(folder + name);
    struct stat st {};
    if (!place || stat(place->c_str(), &st) != 0) continue;
    const auto [it, added] = places.try_emplace(st.st_dev, Place{*place, 0});
    if (added) order.push_back(st.st_dev);
    it->second.needed += needed;
  }
  for (dev_t device : order) CheckPlace(places.at(device), report);
}

}  // namespace velquor
