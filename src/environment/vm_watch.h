#pragma once
// The environment watch: guest probe and the loop that reports guests and tools.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "environment/processes.h"
#include "platform/clock.h"
#include "platform/stop_event.h"
#include "reporting/delivery.h"

namespace velmora {

// What the loop needs from the outside, injected so that tests drive it in simulated time.
struct EnvWatchDeps {
  ProcessLister list_processes;                          // default: _list_processes
  std::function<std::string(const std::string&)> shell;  // default: safe_run of a command line
  Clock clock;                                           // default: real_clock()
  std::string server_base;                               // default: SERVER_BASE()
  std::vector<std::string> servers;                      // default: ALLOWED_SERVERS()
};
EnvWatchDeps default_env_watch_deps();

// (detected, evidence items)
std::pair<bool, std::vector<std::string>> _detect_vm_guest(
    const std::function<std::string(const std::string&)>& shell);

// `post` null: _post_event with the default delivery options.
void vm_watch_loop(const std::string& sid, const std::string& token, StopEventPtr stop_event,
                   PostFn post = nullptr, EnvWatchDeps deps = default_env_watch_deps());

}  // namespace velmora
