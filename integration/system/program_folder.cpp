/*
 * Locates the running program through /proc/self/exe and finds files by name without regard to
 * case. The folder and the file name are both cut from that one path at its last slash.
 */
#include "integration/system/program_folder.h"

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "integration/ascii_case.h"
#include "integration/errors.h"

namespace velquor {

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) throw Error("Cannot find the path of the running executable");
  // readlink writes no terminating zero, so the length must come from n.
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  return path.substr(0, path.rfind('/') + 1);
}

std::string ExecutableFileName() {
  const std::string path = ExecutablePath();
  return path.substr(path.rfind('/') + 1);
}

// The two parts are joined as they are: folder must end in '/' or be empty, which means the
// current folder.
std::string FindFileIgnoringCase(const std::string& folder, const std::string& name) {
  const std::string exact = folder + name;
  // The exact spelling goes first, so that it wins over a variant that readdir might list earlier.
  if (access(exact.c_str(), F_OK) == 0) return exact;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return exact;
  while (const dirent* entry = readdir(dir.get())) {
    if (EqualsIgnoringCase(entry->d_name, name)) return folder + entry->d_name;
  }
  return exact;
}

}  // namespace velquor
