#pragma once
// Socket helpers that the test relays on loopback share.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string_view>

namespace velmora::testing {

// 127.0.0.1:port (0: any free port).
inline sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Writes all of `data` to `fd`; false once the peer takes no more.
inline bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
#if defined(MSG_NOSIGNAL)
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
#else
    const ssize_t n = ::send(fd, data.data(), data.size(), 0);
#endif
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace velmora::testing
