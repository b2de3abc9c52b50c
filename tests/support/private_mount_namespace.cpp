#include "tests/support/private_mount_namespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquor::testing {
namespace {

ino_t CurrentNamespace() {
  struct stat st {};
  if (stat("/proc/thread-self/ns/mnt", &st) != 0)
    throw std::runtime_error(std::string("cannot read the thread's mount namespace: ") + std::strerror(errno));
  return st.st_ino;
}

}  // namespace

void EnterPrivateMountNamespace() {
  static std::mutex mutex;
  static std::vector<ino_t> made;
  const std::lock_guard lock(mutex);
  const ino_t current = CurrentNamespace();
  for (const ino_t namespace_made : made)
    if (namespace_made == current) return;
  if (unshare(CLONE_NEWNS) != 0)
    throw std::runtime_error(std::string("cannot make a mount namespace of the test's own: ") + std::strerror(errno));
  // The new namespace's mounts are still peers of the old ones until made private.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    throw std::runtime_error(std::string("cannot make the test's mounts private: ") + std::strerror(errno));
  made.push_back(CurrentNamespace());
}

}  // namespace velquor::testing
