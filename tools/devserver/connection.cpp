#include "connection.h"

#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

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

int local_port_of(int fd) {
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return -1;
  if (local.ss_family != AF_INET && local.ss_family != AF_INET6) return -1;
  return endpoint_of(local, len).port;
}

std::optional<OpenConnection> connection_on(int fd, int local_port) {
  if (local_port_of(fd) != local_port) return std::nullopt;
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return std::nullopt;
  const Endpoint p = endpoint_of(peer, len);
  return OpenConnection{fd, p.host, p.port};
}

int descriptor_limit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 4096;
  return static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 65536));
}

}  // namespace

int connection_socket(const httplib::Request& req) {
  // cpp-httplib hands the TLS session out as SSL* in older releases and as const void* in newer.
  if (req.ssl != nullptr) return SSL_get_fd(static_cast<const SSL*>(req.ssl));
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

namespace {

// The open descriptors of this process. /dev/fd lists them on Linux and macOS, so a look costs
// a few system calls per descriptor in use rather than per descriptor allowed (up to 65536).
std::vector<int> open_descriptors() {
  std::vector<int> fds;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
      fds.push_back(std::stoi(name));
    }
  }
  if (ec || fds.empty()) {
    fds.clear();
    for (int fd = 0, limit = descriptor_limit(); fd < limit; ++fd) fds.push_back(fd);
  }
  return fds;
}

}  // namespace

std::vector<OpenConnection> open_connections(int local_port) {
  std::vector<OpenConnection> out;
  for (const int fd : open_descriptors()) {
    if (auto c = connection_on(fd, local_port)) out.push_back(std::move(*c));
  }
  return out;
}

void cut_if_still_open(const OpenConnection& c) {
  const auto now = connection_on(c.fd, local_port_of(c.fd));
  if (now && now->peer == c.peer && now->peer_port == c.peer_port) cut_connection(c.fd);
}

bool raise_listen_backlog(int local_port) {
  for (const int fd : open_descriptors()) {
    int listening = 0;
    socklen_t len = sizeof listening;
    if (local_port_of(fd) != local_port ||
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || listening == 0) {
      continue;
    }
    // Calling listen() again on a listening socket only changes its backlog (Linux and BSD).
    return listen(fd, SOMAXCONN) == 0;
  }
  return false;
}

}  // namespace velmora::devserver
