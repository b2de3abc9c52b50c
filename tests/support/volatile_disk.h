#pragma once

#include <sys/types.h>

#include <string>

namespace velquor::testing {

// A disk that keeps, at a power cut, only what the programs on it made durable: power_cut_fs
// mounted over a folder. A file's bytes and size become durable through its fsync or fdatasync,
// or as a write through an O_SYNC or O_DSYNC descriptor returns (the whole file's: the kernel
// follows such a write with the file's fsync); a name made, renamed or removed, through an fsync
// of its folder. Locks (flock, fcntl) work as on a local disk. What the folder holds at the mount
// is durable; after the disk goes away the folder holds the last durable state.
//
// The mount lives in a mount namespace of the constructing thread's own, which the constructor
// makes (EnterPrivateMountNamespace): the programs that use the disk must be started by that
// thread, or by threads it starts afterwards, and Cut and the destructor be called there too.
class VolatileDisk {
 public:
  enum class NameRule {
    // A name becomes durable only through an fsync of its folder.
    kFolderSync,
    // Also through a sync of the file it leads to, as ext4 commits a file's names with it (and
    // so the names of the folders on the way).
    kExt4,
  };

  // Why this machine cannot have one (for GTEST_SKIP), or empty when it can.
  static std::string Unavailable();

  // Mounts the disk over folder (made when missing). Throws std::runtime_error.
  explicit VolatileDisk(std::string folder, NameRule rule = NameRule::kFolderSync);
  // Unmounts, leaving the folder with the last durable state.
  ~VolatileDisk();
  VolatileDisk(const VolatileDisk&) = delete;
  VolatileDisk& operator=(const VolatileDisk&) = delete;

  // Its path, ending with '/'.
  std::string path() const { return folder_ + "/"; }
  // The power cut: the disk comes back with its last durable state alone. Every process that
  // had a file or folder of it open must have ended. Throws std::runtime_error.
  void Cut();

 private:
  void Mount();
  void Unmount();

  std::string folder_;
  NameRule rule_;
  pid_t daemon_ = -1;
  // The daemon's standard error: why it could not mount, or not lay out the durable state.
  int messages_ = -1;
};

}  // namespace velquor::testing
