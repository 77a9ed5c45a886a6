/*
 * Runs the agent's monitor and environment loops with invented windows and a periodically
 * appearing process as input, and logs what they deliver and report. soak_hooks starts from the
 * live hooks and swaps in two that call run_monitor and run_environment. These wrap the delivery
 * and status calls, so an outcome is in the SoakAgent's log before control goes back to the loop.
 * Both loops take their time from agent->clock, which makes the times logged by the two
 * comparable. Delivery settings must be in place before a hook runs, because a loop works on the
 * copy taken at its start.
 */
#include "soak_session.h"

#include <utility>

#include "environment/processes.h"
#include "windows/agent_loop.h"
#include "windows/inventory.h"

namespace velmora::soak {
namespace {

WindowRecord window_of(std::int64_t pid, const std::string& app) {
  WindowRecord r;
  // Derived from the pid, so a window keeps its handle from pass to pass and a new pid brings a
  // new one: 501 gives 5010.
  r.hwnd = pid * 10;
  r.pid = pid;
  r.exe = "/Applications/" + app + ".app/Contents/MacOS/" + app;
  r.exe_short = app;
  r.class_name = app;
  r.title = app + " \u2014 notes";
  r.rect = {10, 20, 310, 220};
  r.visible = true;
  r.layer = 0;
  r.alpha = 1.0;
  r.heuristic = HEURISTIC_CURRENT;
  return r;
}

// Two windows that stay, and a third whose process comes for three passes and is gone for three,
// with a new pid each time: a steady stream of NEW and GONE beside the snapshots.
std::function<std::vector<WindowRecord>()> changing_inventory() {
  return [pass = 0]() mutable {
    const int n = pass++;
    std::vector<WindowRecord> records = {window_of(501, "Notes"), window_of(502, "Preview")};
    // Integer division changes the pid once per round of six: passes 0 to 2 list pid 600, 3 to 5
    // no helper, 6 to 8 pid 601.
    if (n % 6 < 3) records.push_back(window_of(600 + n / 6, "Helper"));
    return records;
  };
}

// The real process list plus a TeamViewer that runs for three passes out of six.
ProcessLister processes_with_a_coming_tool() {
  return [pass = 0]() mutable {
    std::vector<ProcessEntry> procs = _list_processes();
    // Unlike the Helper window's process, this one returns under the same pid each time.
    if (pass++ % 6 < 3) {
      procs.push_back(
          {4242, "TeamViewer", "/Applications/TeamViewer.app/Contents/MacOS/TeamViewer"});
    }
    return procs;
  };
}

std::int64_t seq_of(const Json& event) {
  const auto it = event.find("seq");
  // -1 marks an event without an integer seq; expect_server_record leaves such posts out when it
  // compares counts with the server.
  return it != event.end() && it->is_number_integer() ? it->get<std::int64_t>() : -1;
}

PostFn logged_monitor_post(const std::shared_ptr<SoakAgent>& agent, const DeliveryOptions& opt) {
  return [agent, opt](const std::string& base, const std::string& sid, const std::string& token,
                      const Json& event) {
    Record r;
    r.kind = Record::Kind::post;
    r.text = event.value("type", "");
    r.seq = seq_of(event);
    r.loop_before = agent->clock.monotonic();
    r.ok = _post_event(base, sid, token, event, opt);
    r.loop = agent->clock.monotonic();
    agent->log.add(r);
    return r.ok;
  };
}

// Each status with how long the oldest environment finding had waited, read from the session's
// beats as the monitor loop read them an instant before.
StatusFn logged_status(const std::shared_ptr<SoakAgent>& agent, const StopEventPtr& stop,
                       StatusFn show) {
  return [agent, stop, show = std::move(show)](StatusVariant variant, const std::string& text) {
    Record r;
    r.kind = Record::Kind::status;
    r.text = text;
    r.loop = agent->clock.monotonic();
    const std::optional<double> waiting = stop->beats().pending_since();
    // With nothing pending the wait is 0. A finding pending since loop time 105 and a status at
    // 140 give 35, which is past the 30 s idle gap.
    r.waited = waiting ? r.loop - *waiting : 0.0;
    agent->log.add(std::move(r));
    show(variant, text);
  };
}

void run_monitor(const std::shared_ptr<SoakAgent>& agent, RunState& run_state,
                 const std::string& sid, const std::string& token, StopEventPtr stop,
                 StatusFn status) {
  const DeliveryOptions opt = agent->delivery();
  MonitorDeps deps;
  deps.post = logged_monitor_post(agent, opt);
  deps.end_session = [opt](const std::string& server, const std::string& s, const std::string& t) {
    return _end_session(server, s, t, opt);
  };
  deps.enum_windows = changing_inventory();
  deps.clock = agent->clock;
  deps.servers = opt.servers;
  // The second entry is the base, where the driver puts the devserver among entries that refuse
  // connections; at() throws if the list is shorter than two.
  deps.server_base = deps.servers.at(1);
  // Keeps its own share of stop, so this must come before stop is moved into agent_loop.
  StatusFn logged = logged_status(agent, stop, std::move(status));
  agent_loop(sid, token, std::move(stop), std::move(logged), run_state, std::move(deps));
}

void run_environment(const std::shared_ptr<SoakAgent>& agent, const std::string& sid,
                     const std::string& token, StopEventPtr stop) {
  const DeliveryOptions opt = agent->delivery();
  EnvWatchDeps deps = default_env_watch_deps();
  deps.list_processes = processes_with_a_coming_tool();
  // The session's loops beat on one clock, which the monitor loop compares with its own.
  deps.clock = agent->clock;
  deps.servers = opt.servers;
  deps.server_base = deps.servers.at(1);
  deps.post = [agent, opt](const std::string& base, const std::string& s, const std::string& t,
                           const Json& event) {
    Record r;
    r.kind = Record::Kind::env_post;
    r.text = event.value("type", "");
    r.loop_before = agent->clock.monotonic();
    r.ok = _post_event(base, s, t, event, opt);
    r.loop = agent->clock.monotonic();
    agent->log.add(r);
    // Counts attempts, while env_delivered counts successes, so the summary can print one out of
    // the other.
    ++agent->env_posts;
    if (r.ok) ++agent->env_delivered;
    return r.ok;
  };
  vm_watch_loop(sid, token, std::move(stop), std::move(deps));
}

}  // namespace

// Equal origins and a scale of 1 make loop time match real time until speed_up.
LoopClock::LoopClock() { speed_->real_origin = speed_->loop_origin = real_clock().monotonic(); }

Clock LoopClock::clock() const {
  const Clock real = real_clock();
  Clock c;
  c.wall = real.wall;
  c.monotonic = [real, speed = speed_] { return speed->now(real.monotonic()); };
  c.sleep = [real, speed = speed_](double s) {
    double scale = 1;
    {
      // Held just long enough to copy the scale: sleeping under the lock would block other threads
      // in now(). A sleep already under way keeps its old scale; at scale 25, 10 loop seconds take
      // 0.4 real ones.
      std::lock_guard lock(speed->mu);
      scale = speed->scale;
    }
    real.sleep(s / scale);
  };
  return c;
}

void LoopClock::speed_up(double scale) {
  const double real = real_clock().monotonic();
  // Read before taking the lock, since now() locks the same non-recursive mutex. Making this the
  // new origin keeps loop time continuous: a switch to 25 at real and loop time 100 gives 150 at
  // real time 102.
  const double loop = speed_->now(real);
  std::lock_guard lock(speed_->mu);
  speed_->real_origin = real;
  speed_->loop_origin = loop;
  speed_->scale = scale;
}

AppHooks soak_hooks(std::shared_ptr<SoakAgent> agent, std::shared_ptr<RunState> run_state) {
  AppHooks hooks = live_app_hooks(run_state);
  hooks.monitor = [agent, run_state](const std::string& sid, const std::string& token,
                                     StopEventPtr stop, StatusFn status) {
    run_monitor(agent, *run_state, sid, token, std::move(stop), std::move(status));
    // Set after the loop has returned; the driver waits for both done flags before it fetches the
    // server's event log.
    agent->monitor_done = true;
  };
  hooks.environment = [agent](const std::string& sid, const std::string& token, StopEventPtr stop) {
    run_environment(agent, sid, token, std::move(stop));
    agent->environment_done = true;
  };
  return hooks;
}

}  // namespace velmora::soak
