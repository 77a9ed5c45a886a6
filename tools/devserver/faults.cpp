#include "faults.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velmora::devserver {
namespace {

constexpr std::array<std::pair<FaultMode, std::string_view>, 6> kNames = {{
    {FaultMode::normal, "normal"},
    {FaultMode::refuse_signed, "refuse_signed"},
    {FaultMode::refuse_all, "refuse_all"},
    {FaultMode::delay, "delay"},
    {FaultMode::hang, "hang"},
    {FaultMode::drop, "drop"},
}};

}  // namespace

std::optional<FaultMode> parse_fault_mode(std::string_view name) {
  for (const auto& [mode, text] : kNames) {
    if (text == name) return mode;
  }
  return std::nullopt;
}

std::string_view fault_mode_name(FaultMode mode) {
  for (const auto& [m, text] : kNames) {
    if (m == mode) return text;
  }
  return "normal";
}

Fault FaultSwitch::current() const {
  std::lock_guard lock(mutex_);
  return fault_;
}

void FaultSwitch::set(Fault f) {
  f.delay_ms = std::clamp(f.delay_ms, 0, kMaxDelayMs);
  {
    std::lock_guard lock(mutex_);
    fault_ = f;
  }
  changed_.notify_all();
}

bool FaultSwitch::sleep(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, d, [this] { return shut_down_; });
}

void FaultSwitch::hold_while(FaultMode mode, std::chrono::milliseconds cap,
                             const std::function<bool()>& give_up) {
  constexpr std::chrono::milliseconds kSlice{100};
  const auto deadline = std::chrono::steady_clock::now() + cap;
  std::unique_lock lock(mutex_);
  while (!shut_down_ && fault_.mode == mode && std::chrono::steady_clock::now() < deadline) {
    const auto slice = std::min<std::chrono::steady_clock::duration>(
        kSlice, deadline - std::chrono::steady_clock::now());
    if (changed_.wait_for(lock, slice, [&] { return shut_down_ || fault_.mode != mode; })) break;
    lock.unlock();
    const bool stop = give_up();
    lock.lock();
    if (stop) break;
  }
}

void FaultSwitch::shut_down() {
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
  }
  changed_.notify_all();
}

}  // namespace velmora::devserver
