/*
 * Probes a local TCP port by connecting and closing at once, sending nothing. Each address of
 * localhost is tried until one accepts.
 */
#include "tests/support/local_port.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace velquor::testing {
namespace {

bool Accepts(const addrinfo& address, std::chrono::milliseconds wait) {
  // Non-blocking, so that connect returns at once and the wait is bounded by poll.
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
  if (fd < 0) return false;
  bool connected = connect(fd, address.ai_addr, address.ai_addrlen) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    // A socket also turns writable when its connection fails, so SO_ERROR tells success from
    // refusal.
    connected = poll(&p, 1, static_cast<int>(wait.count())) == 1 &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  close(fd);
  return connected;
}

}  // namespace

bool LocalhostAccepts(int port, std::chrono::milliseconds wait) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  if (getaddrinfo("localhost", std::to_string(port).c_str(), &hints, &addresses) != 0) return false;
  bool accepted = false;
  // The wait applies to each address: two silent ones at 5 s each take up to 10 s.
  for (const addrinfo* a = addresses; a && !accepted; a = a->ai_next) accepted = Accepts(*a, wait);
  freeaddrinfo(addresses);
  return accepted;
}

}  // namespace velquor::testing
