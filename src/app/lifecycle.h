#pragma once
// The agent's lifecycle behind its window: Connect, Disconnect, the delayed "Idle" and close, the
// status pairs queued onto the UI thread, the "Missing info" warning and the Screen Recording
// hint. A window toolkit implements AgentUi; the logic here is the same for every toolkit.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/ui_relay.h"
#include "app/worker_thread.h"
#include "platform/clock.h"
#include "platform/stop_event.h"
#include "platform/user_activity.h"
#include "windows/agent_loop.h"
#include "windows/permission.h"

namespace velmora {

// The body of a session's monitor thread: (Session ID, Token, stop signal, status callback).
using MonitorBody = std::function<void(const std::string& sid, const std::string& token,
                                       StopEventPtr stop_event, StatusFn set_status)>;
// The body of a session's environment thread: (Session ID, Token, stop signal).
using EnvironmentBody =
    std::function<void(const std::string& sid, const std::string& token, StopEventPtr stop_event)>;

// Everything the lifecycle reaches outside the window. live_lifecycle_hooks() wires the real
// loops; tests pass their own.
struct LifecycleHooks {
  MonitorBody monitor;
  EnvironmentBody environment;
  // Run on a worker when a session starts. Null: no Screen Recording check (and no hint).
  std::function<ScreenRecordingCheck()> screen_recording_probe;
  // Run on that worker, once per run, when the system says the access is missing: it gets the
  // agent listed under Screen Recording in System Settings.
  std::function<void()> request_screen_capture;
  std::function<void()> open_settings_pane;  // run on a worker from the hint's button
  // Begins the activity that a session holds from Connect until both its loops have ended, so
  // that App Nap does not throttle them while the window is hidden. Null: nothing is held.
  std::function<ActivityHold()> hold_activity;
};

// The real loops over one process-wide RunState, which every session shares so that the
// sequence counter and the sticky pid set continue across sessions.
LifecycleHooks live_lifecycle_hooks(std::shared_ptr<RunState> run_state);

// What the lifecycle asks of the window. Every call comes on the UI thread.
class AgentUi {
 public:
  virtual ~AgentUi() = default;
  virtual std::string session_id_text() const = 0;  // as typed
  virtual std::string token_text() const = 0;       // as typed, not masked
  // Entries and Connect disabled and Disconnect enabled when `locked`, the opposite otherwise.
  virtual void lock_controls(bool locked) = 0;
  // The modal warning dialog; returns once it is dismissed.
  virtual void warn(std::string_view title, std::string_view text) = 0;
  // Shows one pair on the status pill: the text, then the colour role of the variant.
  virtual void show_status(StatusVariant variant, const std::string& text) = 0;
  virtual void show_permission_hint(bool show) = 0;
  // Runs `step` once on the UI thread after `ms` milliseconds, unless the window is gone by then.
  virtual void start_timer(int ms, std::function<void()> step) = 0;
  // Asks the window to close again; AgentLifecycle::close_requested then answers true.
  virtual void close_window() = 0;
};

class AgentLifecycle {
 public:
  // Timers of the window.
  static constexpr int kDisconnectIdleMs = 800;
  static constexpr int kCloseGraceMs = 900;
  // How often the window looks at the session's loops itself.
  static constexpr int kLoopCheckMs = 1000;

  // `relay` carries steps onto the UI thread in posting order (UiRelay::post); the lifecycle
  // detaches it when it is destroyed, with its window.
  AgentLifecycle(AgentUi& ui, LifecycleHooks hooks, std::shared_ptr<UiRelay> relay);
  ~AgentLifecycle();
  AgentLifecycle(const AgentLifecycle&) = delete;
  AgentLifecycle& operator=(const AgentLifecycle&) = delete;

  // Shows (variant, text) on the pill through the UI queue. Callable from any thread.
  void set_status(StatusVariant variant, const std::string& text);
  // The same as a callback for workers: safe to call after the window is gone (does nothing).
  StatusFn status_callback();

  bool monitor_thread_alive() const { return thread && thread->is_alive(); }

  void start_agent();  // Connect
  void stop_agent();   // Disconnect
  // The window was asked to close. True: let it go now. False: the session is being stopped and
  // the window closes itself in kCloseGraceMs (a second request does not postpone that).
  bool close_requested();
  // The system is ending the user's session (log-off, shutdown, an installer closing the agent)
  // and may end the process as soon as the caller returns. So the session is stopped as a close
  // stops it, and this waits on the calling thread, up to kCloseGraceMs of `clock`, for the
  // monitor loop to end it at the service; after that a close goes through at once. Returns
  // false when the monitor loop was still running at the deadline.
  bool session_ending(const Clock& clock);
  void open_settings_pane();  // the hint's button

 private:
  void check_screen_recording();
  void watch_loops(const StopEventPtr& session);

  AgentUi& ui_;
  LifecycleHooks hooks_;
  std::shared_ptr<UiRelay> relay_;
  StopEventPtr stop_event;
  std::unique_ptr<WorkerThread> thread;
  std::unique_ptr<WorkerThread> vm_thread;
  // Whether the access has been asked for in this run; shared with the workers that ask.
  std::shared_ptr<std::atomic<bool>> capture_requested_ = std::make_shared<std::atomic<bool>>();
  bool close_pending_ = false;    // the close timer is running
  bool close_confirmed_ = false;  // that timer has fired: the next close goes through
};

}  // namespace velmora
