// The live wiring of the lifecycle: the real monitor and environment loops and the permission
// probe.
#include "app/lifecycle.h"
#include "environment/vm_watch.h"
#include "platform/host_os.h"
#include "windows/permission.h"

namespace velmora {

LifecycleHooks live_lifecycle_hooks(std::shared_ptr<RunState> run_state) {
  LifecycleHooks hooks;
  // The monitor thread co-owns the run state: it may still be in its teardown when main returns.
  hooks.monitor = [run_state = std::move(run_state)](const std::string& sid,
                                                     const std::string& token,
                                                     StopEventPtr stop_event, StatusFn set_status) {
    agent_loop(sid, token, std::move(stop_event), std::move(set_status), *run_state,
               default_monitor_deps(*run_state));
  };
  hooks.environment = [](const std::string& sid, const std::string& token,
                         StopEventPtr stop_event) {
    vm_watch_loop(sid, token, std::move(stop_event));
  };
  // Windows asks no permission to read other applications' windows: no check, no hint.
  if (!kWindowsHost) {
    hooks.screen_recording_probe = [] { return check_screen_recording(); };
    hooks.request_screen_capture = [] { request_screen_capture_access(); };
    hooks.open_settings_pane = [] { open_screen_recording_pane(); };
  }
  hooks.hold_activity = [] {
    return begin_user_activity("Velmora Agent: monitoring session in progress");
  };
  return hooks;
}

}  // namespace velmora
