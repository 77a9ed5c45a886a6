#pragma once
// When a worker loop of a session counts as stalled: it has not finished a pass for longer than
// three of its pauses plus the longest a command may run (COMMAND_DEADLINE), so a pass that only
// waited for one slow command never counts, while a loop frozen in a read, a lock or a delivery
// shows within seconds. Both loops and the window judge by these.
#include <limits>
#include <optional>
#include <string_view>

#include "platform/command.h"
#include "platform/stop_event.h"

namespace velmora {

inline constexpr double COMMAND_DEADLINE_SEC =
    std::chrono::duration<double>(COMMAND_DEADLINE).count();
// The monitor loop pauses 1.0 s between passes (POLL_SEC); the environment loop 2.0 s by default
// (ENV_PASS_PAUSE_SEC, which passes its own value in).
inline constexpr double MONITOR_STALL_SEC = 3 * 1.0 + COMMAND_DEADLINE_SEC;
constexpr double env_stall_sec(double pass_pause_sec) {
  return 3 * pass_pause_sec + COMMAND_DEADLINE_SEC;
}

// The pill's text ("warning" variant) while a loop is stalled.
inline constexpr std::string_view kWindowWatchStalled = "Window watch stalled";
inline constexpr std::string_view kEnvironmentWatchStalled = "Environment watch stalled";

// A loop that has returned writes this as its beat: it is done, not stalled.
inline constexpr double kLoopEnded = std::numeric_limits<double>::infinity();

// Whether a loop whose last beat was `beat` counts as stalled at `now`; never before its first.
inline bool stalled(std::optional<double> beat, double now, double limit_sec) {
  return beat && now - *beat > limit_sec;
}

}  // namespace velmora
