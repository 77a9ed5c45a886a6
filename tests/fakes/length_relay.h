#pragma once
/// @file A relay on 127.0.0.1 that never reads what it carries, as one between the agent and the
/// service would see it: it forwards each HTTP request whose whole size on the wire (request
/// line, headers and body) is at most `max_bytes` to an upstream port, answer included, and cuts
/// the connection of every longer one. One connection per request, as the agent makes them.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {

class LengthRelay {
 public:
  LengthRelay(int upstream_port, std::size_t max_bytes);
  ~LengthRelay();
  LengthRelay(const LengthRelay&) = delete;
  LengthRelay& operator=(const LengthRelay&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int passed() const { return passed_.load(); }
  int cut() const { return cut_.load(); }

 private:
  void serve();
  void relay(int client);

  int upstream_port_;
  std::size_t max_bytes_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> passed_{0};
  std::atomic<int> cut_{0};
  std::thread thread_;
};

}  // namespace velmora::testing
