#pragma once

#include <sys/types.h>

#include <set>

namespace velquor {

// The sockets the process holds, each by its inode: unlike a descriptor's number, which the next
// socket may take, an inode stays with its socket while it is open.
std::set<ino_t> OpenSockets();

// Shuts down, both ways, every TCP connection of the process whose socket is not among before: a
// connect, send or receive waiting on it returns at once with an error. Whoever owns the socket
// still closes it.
void ShutDownSocketsOpenedSince(const std::set<ino_t>& before);

}  // namespace velquor
