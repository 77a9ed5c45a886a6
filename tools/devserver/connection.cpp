#include "connection.h"

#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>

namespace velmora::devserver {
namespace {

struct Endpoint {
  std::string host;
  int port = -1;
};

// The same numeric form that the HTTP server reports in Request::remote_addr.
Endpoint endpoint_of(const sockaddr_storage& addr, socklen_t len) {
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, port,
                  sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  return {host, std::stoi(port)};
}

bool carries(int fd, const httplib::Request& req) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t local_len = sizeof local;
  socklen_t peer_len = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0) return false;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) return false;
  const Endpoint l = endpoint_of(local, local_len);
  const Endpoint p = endpoint_of(peer, peer_len);
  return l.port == req.local_port && p.port == req.remote_port && p.host == req.remote_addr;
}

int descriptor_limit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 4096;
  return static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 65536));
}

}  // namespace

int connection_socket(const httplib::Request& req) {
  if (req.ssl != nullptr) return SSL_get_fd(req.ssl);
  // A TCP connection is named by its two endpoints, and the handler's thread keeps this one
  // open while it runs, so the socket found cannot be another connection's.
  const int limit = descriptor_limit();
  for (int fd = 0; fd < limit; ++fd) {
    if (carries(fd, req)) return fd;
  }
  return -1;
}

void cut_connection(int sock) {
  if (sock >= 0) shutdown(sock, SHUT_RDWR);
}

bool peer_hung_up(int sock) {
  if (sock < 0) return false;
  pollfd p{};
  p.fd = sock;
  p.events = POLLIN;
#ifdef POLLRDHUP
  p.events |= POLLRDHUP;
#endif
  if (poll(&p, 1, 0) <= 0) return false;
#ifdef POLLRDHUP
  if (p.revents & POLLRDHUP) return true;
#endif
  if (p.revents & (POLLHUP | POLLERR)) return true;
  char byte;
  return (p.revents & POLLIN) && recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace velmora::devserver
