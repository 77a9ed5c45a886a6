#include "fakes/length_relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "fakes/loopback_socket.h"

namespace velmora::testing {
namespace {

void set_timeouts(int fd) {
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The Content-Length of a message head, 0 when it names none.
std::size_t content_length(std::string_view head) {
  for (std::size_t pos = 0; pos < head.size();) {
    const std::size_t end = head.find("\r\n", pos);
    const std::string_view line = head.substr(pos, end - pos);
    if (line.size() > 15 && strncasecmp(line.data(), "content-length:", 15) == 0) {
      return std::strtoul(std::string(line.substr(15)).c_str(), nullptr, 10);
    }
    if (end == std::string_view::npos) break;
    pos = end + 2;
  }
  return 0;
}

// One whole message (head and Content-Length body) from `fd`; nullopt when the peer went away.
std::optional<std::string> read_message(int fd) {
  std::string data;
  char buf[4096];
  std::size_t head_end = std::string::npos;
  for (;;) {
    if (head_end == std::string::npos) {
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) head_end += 4;
    }
    if (head_end != std::string::npos &&
        data.size() >= head_end + content_length(std::string_view(data).substr(0, head_end))) {
      return data;
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    data.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

LengthRelay::LengthRelay(int upstream_port, std::size_t max_bytes)
    : upstream_port_(upstream_port), max_bytes_(max_bytes) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener_, 16);
  socklen_t len = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LengthRelay::~LengthRelay() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

void LengthRelay::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    relay(client);  // one at a time: the agent's loop makes one request after another
    ::close(client);
  }
}

void LengthRelay::relay(int client) {
  set_timeouts(client);
  const std::optional<std::string> request = read_message(client);
  if (!request) return;
  if (request->size() > max_bytes_) {
    ++cut_;
    return;  // the connection closes without an answer
  }
  const int up = ::socket(AF_INET, SOCK_STREAM, 0);
  set_timeouts(up);
  sockaddr_in a = loopback(upstream_port_);
  if (::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && send_all(up, *request)) {
    if (const std::optional<std::string> answer = read_message(up)) {
      send_all(client, *answer);
      ++passed_;
    }
  }
  ::close(up);
}

}  // namespace velmora::testing
