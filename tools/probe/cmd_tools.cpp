// velmora-probe tools: the virtualisation and remote-access tools running now, with the display
// name a "REMOTE_CLIENT_HIT" event would carry. Processes are also matched by code signature, as
// the agent does.
#include <cstdio>

#include "commands.h"
#include "environment/processes.h"
#include "environment/signatures.h"
#include "environment/text.h"
#include "platform/entitlements.h"
#include "probe_text.h"

namespace velmora::probe {

int cmd_tools(const Args& args) {
  [[maybe_unused]] const ArgReader no_options(args, {});  // refuses any argument
  const std::vector<ProcessEntry> procs = _list_processes();
  bool any = false;
  IdentityCache identities(read_code_signature, user_home_directory(), read_true_entitlements);
  const IdentityLookup identity = identities.as_lookup();
  for (const auto& hits :
       {_detect_vm_host_tools(procs, identity), _detect_remote_tools(procs, identity)}) {
    any = any || !hits.empty();
    for (const ToolHit& h : hits) {
      std::printf("%s\t%lld\t%s\t%s\n", h.label.c_str(), static_cast<long long>(h.pid),
                  printable(h.exe).c_str(),
                  printable(display_name_from_exe(h.exe, h.label)).c_str());
    }
  }
  // On standard error, so that standard output stays one line per running tool.
  if (!any) {
    std::fprintf(stderr, "no virtualisation or remote-access tool is running\n");
  }
  return 0;
}

}  // namespace velmora::probe
