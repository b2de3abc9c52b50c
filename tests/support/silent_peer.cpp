/*
 * The kernel completes connections to a listening loopback socket and nothing here reads or writes
 * on them, so a client given FirebirdPath() waits until HangUp() closes what AwaitClient()
 * accepted.
 */
#include "tests/support/silent_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velquor::testing {

SilentPeer::SilentPeer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in address is still 0, so bind picks a free one, which getsockname reads back.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

SilentPeer::~SilentPeer() {
  HangUp();
  close(listener_);
}

std::string SilentPeer::FirebirdPath() const { return "127.0.0.1/" + std::to_string(port_) + ":/silent.fdb"; }

bool SilentPeer::AwaitClient() {
  pollfd fd{listener_, POLLIN, 0};
  if (poll(&fd, 1, 60000) != 1) return false;
  client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  return client_ >= 0;
}

void SilentPeer::HangUp() {
  if (client_ >= 0) close(client_);
  // With -1 here, the destructor's HangUp() does not close the same descriptor again.
  client_ = -1;
}

}  // namespace velquor::testing
