#pragma once
/// @file Time sources and sleeping, injected into the worker loops so tests run in simulated time.
#include <functional>

#include "platform/stop_event.h"

namespace velmora {

struct Clock {
  /// Wall clock: seconds since the Unix epoch with a fractional part. Used for every "ts".
  std::function<double()> wall;
  /// Monotonic seconds that keep counting while the computer sleeps. Used for every period.
  std::function<double()> monotonic;
  /// Sleeps for the given number of seconds.
  std::function<void(double)> sleep;
  /// Optional. The loops' pause between passes: waits up to the given seconds and returns as soon
  /// as the stop event is set. Null: the loops pause in slices of `sleep`, testing the event
  /// before each. real_clock() sets it (one wake-up per pause instead of one per slice); a clock
  /// built for simulated time leaves it null, and one derived from real_clock() that replaces
  /// `sleep` must clear it.
  std::function<void(const StopEvent&, double)> pause;
};

/// The loops' pause: `clock.pause` when set, else up to `slices` sleeps of `slice_sec`, each
/// after a test of `stop` (a stop seen before a slice ends the pause).
void pause_in_slices(const StopEvent& stop, const Clock& clock, int slices, double slice_sec);

/// The real clocks of this OS.
Clock real_clock();

}  // namespace velmora
