#include "service/metrics/figures_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "integration/system/file_trust.h"
#include "integration/system/io_failure.h"
#include "integration/system/trusted_replacement.h"
#include "integration/system/write_all.h"

namespace velquor {

std::string FiguresFilePath(const std::string& folder, const std::string& setting) {
  if (setting.empty() || setting.front() == '/') return setting;
  return folder + setting;
}

void WriteFiguresFile(const std::string& path, const std::string& text) {
  TrustedReplacement replacement(path, 0644);
  if (!WriteAll(replacement.fd(), text)) ThrowIo(errno, replacement.target());
  replacement.Commit();
}

void CheckFiguresFileWritable(const std::string& path) {
  const std::string target = TrustedLinkTarget(path);
  struct stat st{};
  if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ThrowIo(EACCES, target);
  // The new file is made and renamed in the target's folder.
  const std::string folder = FolderOf(target);
  if (access(folder.c_str(), W_OK | X_OK) != 0) ThrowIo(errno, folder);
}

}  // namespace velquor
