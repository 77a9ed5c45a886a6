#pragma once
/// @file A TCP relay on 127.0.0.1 that passes bytes both ways unchanged and counts them per
/// connection: what an observer on the network path learns from an encrypted stream it cannot
/// read. Starting one starts threads: tests that use it carry the ctest label "threaded".
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

class CountingRelay {
 public:
  /// Listens at once; every connection it accepts is relayed to 127.0.0.1:`upstream_port`.
  explicit CountingRelay(int upstream_port);
  ~CountingRelay();
  CountingRelay(const CountingRelay&) = delete;
  CountingRelay& operator=(const CountingRelay&) = delete;

  /// "<scheme>://127.0.0.1:PORT/"
  std::string base(const std::string& scheme) const;

  /// Bytes one connection carried: from the client (`up`) and back to it (`down`).
  struct Flow {
    std::size_t up = 0;
    std::size_t down = 0;
  };
  /// The first `count` connections in the order they were accepted, once each has closed; throws
  /// when they have not all closed within `timeout`.
  std::vector<Flow> flows(std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::testing
