#include "integration/system/opened_sockets.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace velquor {
namespace {

// Calls visit for each socket the process holds, with its descriptor's number and its inode,
// told by the descriptor's link alone. Nothing is opened, duplicated or closed here: closing any
// descriptor of a file would drop every record lock the process holds on it (the Oracle client's
// files, the pass lock, SQLite's).
void ForEachSocket(const std::function<void(int fd, ino_t inode)>& visit) {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    char target[64];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    unsigned long long inode = 0;
    if (std::sscanf(target, "socket:[%llu]", &inode) != 1) continue;
    visit(std::atoi(entry->d_name), static_cast<ino_t>(inode));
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
    // The number may have gone to another file since it was read: only the socket of that inode
    // is shut down, and only through calls that close nothing.
    struct stat status;
    if (before.contains(inode) || fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_ino != inode)
      return;
    const int domain = SocketOption(fd, SO_DOMAIN);
    if ((domain != AF_INET && domain != AF_INET6) || SocketOption(fd, SO_PROTOCOL) != IPPROTO_TCP ||
        SocketOption(fd, SO_ACCEPTCONN) != 0)
      return;
    shutdown(fd, SHUT_RDWR);
  });
}

}  // namespace velquor
