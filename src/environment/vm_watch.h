#pragma once
// The environment watch loop that reports guests and tools.
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "environment/code_identity.h"
#include "environment/displays.h"
#include "environment/media_watch.h"
#include "environment/processes.h"
#include "environment/vm_guest.h"
#include "environment/watch_stall.h"
#include "platform/clock.h"
#include "platform/stop_event.h"
#include "reporting/delivery.h"
#include "reporting/extension_events.h"
#include "velmora/env_config.h"

namespace velmora {

// The pause between two environment passes, fixed when the program is built
// (VELMORA_ENV_PASS_PAUSE_SEC; 2.0 s unless the build says otherwise). Each pass lists the
// processes; the guest probe's commands run only until each has answered once in the session.
inline constexpr double ENV_PASS_PAUSE_SEC = VELMORA_ENV_PASS_PAUSE_SEC;

// What the loop needs from the outside, injected so that tests drive it in simulated time. The
// same shape as the monitor loop's MonitorDeps: the loop takes it by value, and an empty `post`
// delivers with _post_event over `servers` with the built-in delivery settings. A report that
// `post` did not deliver (false) is posted again in later passes until one delivery succeeds,
// unless the service refused it for good (PostResult::rejected): that one is set aside.
struct EnvWatchDeps {
  PostFn post;                       // default: empty (see above)
  ProcessLister list_processes;      // default: _list_processes
  ShellRunner shell;                 // default: system_tool_runner(); each line until it answers
  HypervisorFactsReader hypervisor;  // default: read_hypervisor_facts; empty: none
  MachineIdentityReader machine;     // default: read_machine_identity; empty: none
  SignatureReader code_signature;    // default: read_code_signature; empty: no signature tests
  EntitlementReader entitlements;    // default: read_true_entitlements; empty: none
  // Whether the agent's own desktop is a remote session; a true answer is a tool hit labelled
  // kRemoteSessionLabel with the agent's own pid (`own_pid`). Default: is_remote_session; empty:
  // not asked.
  std::function<bool()> remote_session;
  std::int64_t own_pid = 0;          // default: this process
  Clock clock;                       // default: real_clock()
  std::string server_base;           // default: SERVER_BASE()
  std::vector<std::string> servers;  // default: ALLOWED_SERVERS()
  // Why the loop ended on a failure, and each finding set aside; default: empty (silent).
  DiagnosticFn diagnose;
  bool extension_events = EXTENSION_EVENTS_DEFAULT;  // send the events beyond the seven
  // The audio and camera facts of a pass, read only when extension events are on. Default:
  // read_media_snapshot; empty: no media step.
  std::function<MediaSnapshot()> read_media;
  // The pause between passes, in 0.1 s slices (rounded up): ENV_PASS_PAUSE_SEC by default.
  double pass_pause_sec = ENV_PASS_PAUSE_SEC;

  // The displays (extension events only).
  DisplayLister list_displays;         // default: list_displays; empty: no display events
  DisplayReportReader display_report;  // default: read_display_report; empty: no report
};
EnvWatchDeps default_env_watch_deps();

void vm_watch_loop(const std::string& sid, const std::string& token, StopEventPtr stop_event,
                   EnvWatchDeps deps = default_env_watch_deps());

}  // namespace velmora
