#include "fakes/counting_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "fakes/loopback_socket.h"

namespace velmora::testing {
namespace {

constexpr int kPollMs = 50;

}  // namespace

struct CountingRelay::Impl {
  int listen_fd = -1;
  int port = 0;
  int upstream = 0;
  std::atomic<bool> stop{false};
  std::thread acceptor;
  mutable std::mutex mu;
  mutable std::condition_variable changed;
  std::vector<Flow> flows;  // by accept order
  std::vector<bool> closed;
  std::vector<std::thread> pumps;

  void accept_loop() {
    while (!stop) {
      pollfd p{listen_fd, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) <= 0) continue;
      const int client = ::accept(listen_fd, nullptr, nullptr);
      if (client < 0) continue;
      const std::lock_guard lock(mu);
      const std::size_t index = flows.size();
      flows.emplace_back();
      closed.push_back(false);
      pumps.emplace_back([this, client, index] { pump(client, index); });
    }
  }

  // Relays one connection until both sides have finished sending, counting each direction.
  void pump(int client, std::size_t index) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = loopback(upstream);
    const bool connected =
        server >= 0 &&
        ::connect(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    std::array<bool, 2> open = {connected, connected};  // client to server, server to client
    std::array<char, 16384> buffer{};
    while (!stop && (open[0] || open[1])) {
      std::array<pollfd, 2> p = {pollfd{open[0] ? client : -1, POLLIN, 0},
                                 pollfd{open[1] ? server : -1, POLLIN, 0}};
      if (::poll(p.data(), p.size(), kPollMs) <= 0) continue;
      for (std::size_t side = 0; side < 2; ++side) {
        if (p[side].revents == 0) continue;
        const int from = side == 0 ? client : server;
        const int to = side == 0 ? server : client;
        const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
        if (n <= 0 || !send_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
          open[side] = false;
          ::shutdown(to, SHUT_WR);
          continue;
        }
        const std::lock_guard lock(mu);
        (side == 0 ? flows[index].up : flows[index].down) += static_cast<std::size_t>(n);
      }
    }
    if (server >= 0) ::close(server);
    ::close(client);
    const std::lock_guard lock(mu);
    closed[index] = true;
    changed.notify_all();
  }
};

CountingRelay::CountingRelay(int upstream_port) : impl_(std::make_unique<Impl>()) {
  impl_->upstream = upstream_port;
  impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = loopback(0);
  socklen_t len = sizeof addr;
  sockaddr* any = reinterpret_cast<sockaddr*>(&addr);
  if (impl_->listen_fd < 0 || ::bind(impl_->listen_fd, any, sizeof addr) != 0 ||
      ::getsockname(impl_->listen_fd, any, &len) != 0 || ::listen(impl_->listen_fd, 64) != 0) {
    if (impl_->listen_fd >= 0) ::close(impl_->listen_fd);
    throw std::runtime_error("CountingRelay: cannot listen");
  }
  impl_->port = ntohs(addr.sin_port);
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->accept_loop(); });
}

CountingRelay::~CountingRelay() {
  impl_->stop = true;
  impl_->acceptor.join();
  for (auto& t : impl_->pumps) t.join();  // the acceptor has stopped: no more are added
  ::close(impl_->listen_fd);
}

std::string CountingRelay::base(const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(impl_->port) + "/";
}

std::vector<CountingRelay::Flow> CountingRelay::flows(std::size_t count,
                                                      std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  const bool done = impl_->changed.wait_for(lock, timeout, [&] {
    if (impl_->closed.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (!impl_->closed[i]) return false;
    }
    return true;
  });
  if (!done) throw std::runtime_error("CountingRelay: connections still open");
  return {impl_->flows.begin(), impl_->flows.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace velmora::testing
