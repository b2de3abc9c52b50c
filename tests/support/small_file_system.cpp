/*
 * Mounts a tiny tmpfs over a folder and uses up its space, so that tests meet a full disk.
 */
#include "tests/support/small_file_system.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace velquor::testing {

SmallFileSystem::SmallFileSystem(std::string folder) : folder_(std::move(folder)) {
  if (!folder_.empty() && folder_.back() == '/') folder_.pop_back();
  // The folder may exist already: only the result of mount decides mounted_.
  mkdir(folder_.c_str(), 0755);
  // mode=0755: a tmpfs is writable by every user otherwise, which the programs distrust.
  mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

// Call it only when Mounted(), or the filler grows on the disk beneath.
void SmallFileSystem::Fill() const {
  const int fd = open((path() + "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string block(4096, '\0');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // Single bytes take up any room left once a whole block fails.
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

}  // namespace velquor::testing
