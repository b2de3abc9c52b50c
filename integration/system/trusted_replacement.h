#pragma once

#include <sys/types.h>

#include <string>

#include "integration/system/file_descriptor.h"

namespace velquor {

// A new content for a file the programs keep beside themselves, written whole before it takes
// the file's place. The trusted links of the path are followed once (another user's link is
// refused), and the new file is made, synced and renamed in the folder they lead to: a link is
// never replaced, so a link the package put beside the programs keeps leading where it led.
// One writer at a time: the new file has the fixed name "<file>.tmp", which a crash may leave
// behind and the next replacement takes over.
class TrustedReplacement {
 public:
  // Creates the new file (mode) empty. Throws IoError naming the file it could not make.
  TrustedReplacement(const std::string& path, mode_t mode);
  // Removes the new file unless it took the old one's place.
  ~TrustedReplacement();
  TrustedReplacement(const TrustedReplacement&) = delete;
  TrustedReplacement& operator=(const TrustedReplacement&) = delete;

  // Where the content goes until Commit.
  int fd() const { return file_.get(); }
  // The file the links lead to, which Commit replaces.
  const std::string& target() const { return target_; }

  // Syncs the new file, renames it over the target and syncs their folder. Returns the new
  // file, still open. Throws IoError naming the file.
  FileDescriptor Commit();

 private:
  std::string target_;
  std::string temporary_;
  FileDescriptor file_;
  bool committed_ = false;
};

}  // namespace velquor
