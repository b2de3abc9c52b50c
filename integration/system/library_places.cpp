#include "integration/system/library_places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <utility>

#include "integration/system/file_trust.h"

namespace velquor {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them

std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::string Absolute(const std::string& path) {
  if (path.starts_with('/')) return path;
  char* cwd = getcwd(nullptr, 0);
  const std::string folder = cwd ? cwd : "/";
  free(cwd);
  return folder + "/" + path;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string WriterOf(const std::string& place) {
  const std::string writer = OtherWriter(place);
  return (writer.empty() ? "another user" : writer) + " can write " + place;
}

}  // namespace

std::vector<std::string> LibraryPathFolders(const std::string& value) {
  std::vector<std::string> folders;
  if (value.empty()) return folders;
  size_t start = 0;
  while (true) {
    const size_t end = value.find_first_of(":;", start);
    const std::string folder = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    folders.push_back(folder.empty() ? "." : folder);
    if (end == std::string::npos) return folders;
    start = end + 1;
  }
}

std::string PathWriter(const std::string& path) {
  std::deque<std::string> pending = Components(Absolute(path));
  std::string at = "/";
  struct stat at_st {};
  if (stat(at.c_str(), &at_st) != 0) return "";
  int links = 0;
  while (!pending.empty()) {
    const std::string part = pending.front();
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      at = FolderOf(at);
      if (stat(at.c_str(), &at_st) != 0) return "";
      continue;
    }
    const std::string next = Joined(at, part);
    struct stat st {};
    const bool exists = lstat(next.c_str(), &st) == 0;
    // Another writer of a folder may rename or remove its entries, or make the missing one, unless
    // the folder is sticky: then only the entry's owner may, whom the entry's own step judges.
    const bool kept = (at_st.st_mode & S_ISVTX) != 0 && exists;
    if (WritableByOthers(at_st) && !kept) return WriterOf(at);
    if (!exists) return "";
    if (S_ISLNK(st.st_mode)) {
      if (!TrustedOwner(st.st_uid)) return "user " + UserName(st.st_uid) + " owns the link " + next;
      if (++links > kMaxLinks) return "";
      const std::optional<std::string> target = ReadLink(next);
      if (!target) return "";
      const std::deque<std::string> parts = Components(*target);
      pending.insert(pending.begin(), parts.begin(), parts.end());
      at = "/";
      if (stat(at.c_str(), &at_st) != 0) return "";
      continue;
    }
    at = next;
    at_st = st;
  }
  return WritableByOthers(at_st) ? WriterOf(at) : "";
}

std::string RootLibraryRefusal(const std::string& library_path, const std::vector<std::string>& folders) {
  if (geteuid() != 0) return "";
  std::vector<std::pair<std::string, std::string>> places;
  for (const std::string& folder : LibraryPathFolders(library_path)) places.emplace_back(folder, "LD_LIBRARY_PATH");
  for (const std::string& folder : folders) places.emplace_back(folder, "");
  for (const auto& [place, source] : places) {
    const std::string writer = PathWriter(place);
    const std::string shown = place.size() > 1 && place.ends_with('/') ? place.substr(0, place.size() - 1) : place;
    if (!writer.empty())
      return "not loaded by root from " + shown + (source.empty() ? "" : " (" + source + ")") + ", since " + writer;
  }
  return "";
}

}  // namespace velquor
