#include "integration/system/opened_sockets.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "integration/system/file_descriptor.h"

namespace velquor {
namespace {

// Calls visit with a descriptor of its own (closed afterwards) for each socket the process holds.
// A descriptor of the process may be closed, or its number taken by another file, while this
// runs: the copy is what is looked at, so whatever it names stays the same throughout.
void ForEachSocket(const std::function<void(int fd, ino_t inode)>& visit) {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const FileDescriptor copy(fcntl(std::atoi(entry->d_name), F_DUPFD_CLOEXEC, 0));
    struct stat status;
    if (copy.get() < 0 || fstat(copy.get(), &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
    visit(copy.get(), status.st_ino);
  }
  closedir(folder);
}

int SocketOption(int fd, int option) {
  int value = -1;
  socklen_t length = sizeof value;
  return getsockopt(fd, SOL_SOCKET, option, &value, &length) == 0 ? value : -1;
}

}  // namespace

std::set<ino_t> OpenSockets() {
  std::set<ino_t> inodes;
  ForEachSocket([&](int, ino_t inode) { inodes.insert(inode); });
  return inodes;
}

void ShutDownSocketsOpenedSince(const std::set<ino_t>& before) {
  ForEachSocket([&](int fd, ino_t inode) {
    if (before.contains(inode)) return;
    const int domain = SocketOption(fd, SO_DOMAIN);
    if ((domain != AF_INET && domain != AF_INET6) || SocketOption(fd, SO_PROTOCOL) != IPPROTO_TCP ||
        SocketOption(fd, SO_ACCEPTCONN) != 0)
      return;
    shutdown(fd, SHUT_RDWR);
  });
}

}  // namespace velquor
