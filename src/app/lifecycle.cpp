#include "app/lifecycle.h"

#include "base/text.h"
#include "environment/watch_stall.h"
#include "platform/clock.h"

namespace velmora {

AgentLifecycle::AgentLifecycle(AgentUi& ui, LifecycleHooks hooks, std::shared_ptr<UiRelay> relay)
    : ui_(ui), hooks_(std::move(hooks)), relay_(std::move(relay)) {}

AgentLifecycle::~AgentLifecycle() { relay_->detach(); }

void AgentLifecycle::set_status(StatusVariant variant, const std::string& text) {
  status_callback()(variant, text);
}

StatusFn AgentLifecycle::status_callback() {
  // Holds the relay, not the window: workers keep calling this after the window is gone, and a
  // step reaches the window only while the relay is attached to it.
  return [relay = relay_, ui = &ui_](StatusVariant variant, const std::string& text) {
    relay->post([ui, variant, text] { ui->show_status(variant, text); });
  };
}

void AgentLifecycle::start_agent() {
  const std::string sid = std::string(trim_ws(ui_.session_id_text()));
  const std::string token = std::string(trim_ws(ui_.token_text()));
  if (sid.empty() || token.empty()) {
    ui_.warn("Missing info", "Please enter Session ID and Token.");
    return;
  }
  // One monitor thread at a time: the run-wide state it uses takes no lock.
  if (monitor_thread_alive()) return;

  stop_event = std::make_shared<StopEvent>();
  // Each loop holds the session's activity until it returns, so the activity ends with the later
  // of the two: after Disconnect, or after the environment loop when the handshake failed.
  ActivityHold activity = hooks_.hold_activity ? hooks_.hold_activity() : nullptr;
  thread = WorkerThread::start([body = hooks_.monitor, sid, token, stop = stop_event,
                                status = status_callback(), activity]() mutable {
    body(sid, token, stop, status);
    activity.reset();
  });
  vm_thread = WorkerThread::start(
      [body = hooks_.environment, sid, token, stop = stop_event, activity]() mutable {
        body(sid, token, stop);
        activity.reset();
      });
  ui_.lock_controls(true);
  set_status(StatusVariant::kWarning, "Connecting\u2026");
  check_screen_recording();
  watch_loops(stop_event);
}

// The pill is set by the monitor loop; a monitor loop frozen inside a pass (a read, a lock, a
// delivery) sets nothing, and the last pair, often "Live", would stand. So the window looks for
// itself, once a second while the session runs: a live monitor thread whose last finished pass
// is overdue shows as stalled. The live loops beat on the real monotonic clock.
void AgentLifecycle::watch_loops(const StopEventPtr& session) {
  ui_.start_timer(kLoopCheckMs, [this, session] {
    if (session != stop_event || session->is_set() || !monitor_thread_alive()) return;
    if (stalled(session->beats().monitor_pass(), real_clock().monotonic(), MONITOR_STALL_SEC)) {
      set_status(StatusVariant::kWarning, std::string(kWindowWatchStalled));
    }
    watch_loops(session);
  });
}

void AgentLifecycle::stop_agent() {
  if (stop_event) stop_event->set();
  ui_.lock_controls(false);
  set_status(StatusVariant::kSecondary, "Disconnecting\u2026");
  // Never cancelled: a later Connect may see this "Idle" until the new loop posts its own pair.
  ui_.start_timer(kDisconnectIdleMs, [this] { set_status(StatusVariant::kSecondary, "Idle"); });
}

bool AgentLifecycle::close_requested() {
  if (close_confirmed_ || !monitor_thread_alive()) return true;
  if (stop_event) stop_event->set();
  // Give the monitor loop a moment to end the session; a second close doesn't postpone the end.
  if (!close_pending_) {
    close_pending_ = true;
    ui_.start_timer(kCloseGraceMs, [this] {
      close_confirmed_ = true;
      ui_.close_window();
    });
  }
  return false;
}

bool AgentLifecycle::session_ending(const Clock& clock) {
  // The one wait on the UI thread: once the caller returns, nothing more may run at all.
  close_requested();
  close_confirmed_ = true;
  constexpr double kSliceSec = 0.01;
  const double deadline = clock.monotonic() + kCloseGraceMs / 1000.0;
  while (monitor_thread_alive()) {
    const double left = deadline - clock.monotonic();
    if (left <= 0) return false;
    clock.sleep(left < kSliceSec ? left : kSliceSec);
  }
  return true;
}

void AgentLifecycle::check_screen_recording() {
  if (!hooks_.screen_recording_probe) return;
  // The probe asks the window server, which can be slow; the UI thread never waits for it.
  WorkerThread::start([probe = hooks_.screen_recording_probe,
                       request = hooks_.request_screen_capture, requested = capture_requested_,
                       relay = relay_, ui = &ui_] {
    const ScreenRecordingCheck check = probe();
    const bool granted = check.granted();
    relay->post([ui, granted] { ui->show_permission_hint(!granted); });
    // Reading the window list never prompts, so without this request the agent may not even be
    // listed in System Settings. The system's answer only changes when the agent is reopened, so
    // asking again in this run would change nothing.
    if (check.system == ScreenCaptureAccess::missing && request && !requested->exchange(true)) {
      request();
    }
  });
}

void AgentLifecycle::open_settings_pane() {
  if (!hooks_.open_settings_pane) return;
  // `open` is waited for, up to its command deadline.
  WorkerThread::start([open = hooks_.open_settings_pane] { open(); });
}

}  // namespace velmora
