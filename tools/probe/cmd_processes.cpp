// velmora-probe processes [--json]: the process list exactly as the environment watch sees it.
#include <cstdio>

#include "commands.h"
#include "environment/processes.h"
#include "probe_text.h"
#include "base/json.h"

namespace velmora::probe {

int cmd_processes(const Args& args) {
  const ArgReader reader(args, {.values = {}, .switches = {"--json"}});
  const bool json = reader.has("--json");
  const std::vector<ProcessEntry> procs = _list_processes();
  if (json) {
    Json list = Json::array();
    for (const ProcessEntry& p : procs) {
      Json item = Json::object();
      item["pid"] = p.pid;
      item["name"] = p.name;
      item["exe"] = p.exe;
      list.push_back(std::move(item));
    }
    std::printf("%s\n", list.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    return 0;
  }
  for (const ProcessEntry& p : procs) {
    std::printf("%lld\t%s\t%s\n", static_cast<long long>(p.pid), printable(p.name).c_str(),
                printable(p.exe).c_str());
  }
  return 0;
}

}  // namespace velmora::probe
