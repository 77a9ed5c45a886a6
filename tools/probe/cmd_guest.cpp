// velmora-probe guest: runs the virtual-machine guest probe once. Exit status 1 when no guest.
#include <cstdio>

#include "commands.h"
#include "environment/processes.h"
#include "environment/vm_guest.h"
#include "platform/sysctl.h"
#include "probe_text.h"

namespace velmora::probe {

int cmd_guest(const Args& args) {
  [[maybe_unused]] const ArgReader no_options(args, {});  // refuses any argument
  const auto [detected, evidence] =
      _detect_vm_guest([](const std::string& cmd) { return safe_run(kViaShell, cmd); },
                       read_sysctl_int);
  std::printf("detected: %s\n", detected ? "yes" : "no");
  for (const std::string& item : evidence) std::printf("evidence: %s\n", printable(item).c_str());
  return detected ? 0 : 1;
}

}  // namespace velmora::probe
