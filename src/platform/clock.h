#pragma once
/// @file Time sources and sleeping, injected into the worker loops so tests run in simulated time.
#include <functional>

namespace velmora {

struct Clock {
  /// Wall clock: seconds since the Unix epoch with a fractional part. Used for every "ts".
  std::function<double()> wall;
  /// Monotonic seconds that keep counting while the computer sleeps. Used for every period.
  std::function<double()> monotonic;
  /// Sleeps for the given number of seconds.
  std::function<void(double)> sleep;
};

/// The real clocks of this OS.
Clock real_clock();

}  // namespace velmora
