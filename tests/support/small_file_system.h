#pragma once

#include <string>

namespace velquor::testing {

// A file system of its own of 64 KiB (a tmpfs, mode 0755) mounted on a folder, unmounted when the
// object goes away: a disk that a test fills up. Mounting needs root; Mounted() says whether it
// worked.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::string folder);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  // Its path, ending with '/'.
  std::string path() const { return folder_ + "/"; }
  // Writes a filler file until the file system has no room left.
  void Fill() const;

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace velquor::testing
