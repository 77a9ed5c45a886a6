#pragma once
// The environment watch: guest probe and the loop that reports guests and tools.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "environment/processes.h"
#include "platform/clock.h"
#include "platform/stop_event.h"
#include "reporting/delivery.h"

namespace velmora {

// Tried in this order; the first one found names the evidence. "virtualmac" catches macOS guests
// of Apple's own virtualisation framework ("VirtualMac2,1", "Apple Virtual Machine 1").
inline constexpr std::array<std::string_view, 6> VM_GUEST_HINTS = {
    "virtualbox", "vmware", "parallels", "qemu", "kvm", "virtualmac"};

// Index in VM_GUEST_HINTS of the first hint, in list order, that occurs in `text` lower-cased.
// One pass over `text`, lower-casing as it goes: "ioreg -l" output runs to megabytes.
std::optional<std::size_t> first_guest_hint(std::string_view text);

// Runs one command line and gives its output ("" on failure), as safe_run does.
using ShellRunner = std::function<std::string(const std::string&)>;

// What the loop needs from the outside, injected so that tests drive it in simulated time.
struct EnvWatchDeps {
  ProcessLister list_processes;      // default: _list_processes
  ShellRunner shell;                 // default: safe_run of a command line
  Clock clock;                       // default: real_clock()
  std::string server_base;           // default: SERVER_BASE()
  std::vector<std::string> servers;  // default: ALLOWED_SERVERS()
};
EnvWatchDeps default_env_watch_deps();

// (detected, evidence items)
std::pair<bool, std::vector<std::string>> _detect_vm_guest(const ShellRunner& shell);

// `post` null: _post_event over deps.servers with the default delivery settings.
void vm_watch_loop(const std::string& sid, const std::string& token, const StopEventPtr& stop_event,
                   PostFn post = nullptr, const EnvWatchDeps& deps = default_env_watch_deps());

}  // namespace velmora
