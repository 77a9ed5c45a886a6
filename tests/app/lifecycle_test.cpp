// The toolkit-free lifecycle when the system ends the user's session (log-off, shutdown): the
// session stops as on close, the calling thread waits up to the close grace for the monitor loop
// to end it at the service (in simulated time), and the window may then go at once.
#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

class FakeUi : public AgentUi {
 public:
  std::string session_id_text() const override { return "s-1"; }
  std::string token_text() const override { return "t-1"; }
  void lock_controls(bool /*locked*/) override {}
  void warn(std::string_view /*title*/, std::string_view /*text*/) override {}
  void show_status(StatusVariant /*variant*/, const std::string& /*text*/) override {}
  void show_permission_hint(bool /*show*/) override {}
  void start_timer(int /*ms*/, std::function<void()> /*step*/) override {}  // never fires here
  void close_window() override {}
};

bool wait_real(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A lifecycle whose monitor loop sees the stop signal at once and then spends `teardown_sec` of
// simulated time ending the session (nullopt: it never gets done). Simulated time moves only when
// the lifecycle sleeps; once it reaches the teardown's end the loop is let go, and that sleep
// returns only after the loop's thread has ended.
struct Harness {
  struct Monitor {
    std::atomic<bool> saw_stop{false};
    std::atomic<bool> released{false};
  };

  explicit Harness(std::optional<double> teardown_sec) : teardown(teardown_sec) {
    LifecycleHooks hooks;
    hooks.monitor = [m = monitor](const std::string&, const std::string&, const StopEventPtr& stop,
                                  const StatusFn&) {
      while (!stop->is_set()) std::this_thread::sleep_for(1ms);
      m->saw_stop = true;
      while (!m->released) std::this_thread::sleep_for(1ms);
    };
    hooks.environment = [](const std::string&, const std::string&, const StopEventPtr& stop) {
      while (!stop->is_set()) std::this_thread::sleep_for(1ms);
    };
    lifecycle = std::make_unique<AgentLifecycle>(
        ui, std::move(hooks), std::make_shared<UiRelay>([](const std::function<void()>&) {}));
    clock.monotonic = [this] { return now; };
    clock.wall = [this] { return now; };
    clock.sleep = [this](double s) {
      sleeps.push_back(s);
      now += s;
      if (teardown && now - start >= *teardown - 1e-9 && !monitor->released) {
        EXPECT_TRUE(wait_real([&] { return monitor->saw_stop.load(); }));
        monitor->released = true;
        EXPECT_TRUE(wait_real([&] { return !lifecycle->monitor_thread_alive(); }));
      }
    };
  }
  ~Harness() { monitor->released = true; }  // a loop that never got done may end now
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  double waited() const { return now - start; }

  std::optional<double> teardown;
  FakeUi ui;
  std::shared_ptr<Monitor> monitor = std::make_shared<Monitor>();
  std::unique_ptr<AgentLifecycle> lifecycle;
  Clock clock;
  double start = 1000.0;
  double now = start;
  std::vector<double> sleeps;
};

TEST(SessionEnding, WaitsForTheMonitorLoopToEndTheSessionWithinTheCloseGrace) {
  constexpr double kGrace = AgentLifecycle::kCloseGraceMs / 1000.0;
  struct Case {
    const char* name;
    std::optional<double> teardown_sec;
    bool disconnect_first;  // Disconnect pressed before: the loop is still winding down
    bool ended_in_time;
    double waited_sec;
  };
  const Case cases[] = {
      {"a quick end", 0.3, false, true, 0.3},
      {"an end right at the grace", kGrace, false, true, kGrace},
      {"an end that never comes", std::nullopt, false, false, kGrace},
      {"an end that comes too late", 2.0, false, false, kGrace},
      {"winding down after Disconnect", 0.5, true, true, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.teardown_sec);
    h.lifecycle->start_agent();
    ASSERT_TRUE(h.lifecycle->monitor_thread_alive());
    if (c.disconnect_first) h.lifecycle->stop_agent();
    EXPECT_EQ(h.lifecycle->session_ending(h.clock), c.ended_in_time);
    EXPECT_TRUE(wait_real([&] { return h.monitor->saw_stop.load(); }));  // it was stopped
    EXPECT_NEAR(h.waited(), c.waited_sec, 0.011);
    EXPECT_LE(h.waited(), kGrace + 1e-9);  // never past the grace, however long the loop takes
    for (double s : h.sleeps) EXPECT_LE(s, 0.01 + 1e-12);  // in short slices
    EXPECT_EQ(h.lifecycle->monitor_thread_alive(), !c.ended_in_time);
    // The window may go now: a close is no longer held back for the grace.
    EXPECT_TRUE(h.lifecycle->close_requested());
  }
}

// Nothing to end: no session yet, or its monitor loop has already ended (after "Invalid
// session/token" only the environment loop runs, and a close does not stop it either).
TEST(SessionEnding, WithoutALiveMonitorLoopReturnsAtOnce) {
  Harness idle(0.0);
  EXPECT_TRUE(idle.lifecycle->session_ending(idle.clock));
  EXPECT_TRUE(idle.sleeps.empty());
  EXPECT_TRUE(idle.lifecycle->close_requested());

  Harness ended(0.1);
  ended.lifecycle->start_agent();
  ended.lifecycle->stop_agent();
  ended.monitor->released = true;
  ASSERT_TRUE(wait_real([&] { return !ended.lifecycle->monitor_thread_alive(); }));
  EXPECT_TRUE(ended.lifecycle->session_ending(ended.clock));
  EXPECT_TRUE(ended.sleeps.empty());
}

}  // namespace
}  // namespace velmora
