#include "port_check.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace velmora::devserver {
namespace {

constexpr int kConnectWaitMs = 1000;

bool connects(const addrinfo& ai) {
  const int fd = ::socket(ai.ai_family, ai.ai_socktype, ai.ai_protocol);
  if (fd < 0) return false;
  bool ok = false;
  // Non-blocking, so an address that swallows the handshake costs a second, not the system's
  // minute-long connect timeout.
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0) {
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) {
      ok = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      ok = ::poll(&p, 1, kConnectWaitMs) == 1 &&
           ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  ::close(fd);
  return ok;
}

// The error of binding a socket to the address with a port the system picks; 0 when it binds.
int bind_error(const addrinfo& ai) {
  const int fd = ::socket(ai.ai_family, ai.ai_socktype, ai.ai_protocol);
  if (fd < 0) return errno;
  const int err = ::bind(fd, ai.ai_addr, ai.ai_addrlen) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

}  // namespace

std::string listen_address_problem(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), "0", &hints, &found) != 0) return "cannot resolve " + host;
  bool local = false;
  for (const addrinfo* ai = found; ai != nullptr && !local; ai = ai->ai_next) {
    local = bind_error(*ai) != EADDRNOTAVAIL;
  }
  ::freeaddrinfo(found);
  return local ? "" : host + " is not an address of this machine";
}

bool someone_listens(const std::string& host, int port) {
  // A server on the wildcard address is reached through the loopback one.
  std::string target = host;
  if (host == "0.0.0.0" || host.empty()) target = "127.0.0.1";
  if (host == "::") target = "::1";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(target.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return false;
  }
  bool taken = false;
  for (const addrinfo* ai = found; ai != nullptr && !taken; ai = ai->ai_next) taken = connects(*ai);
  ::freeaddrinfo(found);
  return taken;
}

}  // namespace velmora::devserver
