// velmora-probe send: one heartbeat through the agent's own delivery, to check credentials and the
// path to the service. Prints only whether it was delivered; the token is never echoed.
#include <cstdio>
#include <fstream>

#include "commands.h"
#include "platform/clock.h"
#include "reporting/delivery.h"
#include "reporting/events.h"

namespace velmora::probe {
namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string> server_list(const std::string& csv) {
  std::vector<std::string> servers;
  std::size_t start = 0;
  for (;;) {
    const auto comma = csv.find(',', start);
    const std::string url = trimmed(csv.substr(start, comma - start));
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
      throw UsageError{"--servers wants http:// or https:// URLs separated by commas"};
    }
    servers.push_back(url);
    if (comma == std::string::npos) return servers;
    start = comma + 1;
  }
}

std::string required_trimmed(ArgReader& reader, const std::string& name) {
  std::string value = trimmed(reader.required(name));
  if (value.empty()) throw UsageError{name + " is empty"};
  return value;
}

}  // namespace

int cmd_send(const Args& args) {
  ArgReader reader(args);
  const std::string sid = required_trimmed(reader, "--sid");
  const std::string token = required_trimmed(reader, "--token");
  const std::string servers = reader.value("--servers");
  std::string base = reader.value("--base");
  const std::string cacert = reader.value("--cacert");
  reader.finish();

  DeliveryOptions opt;
  if (!servers.empty()) opt.servers = server_list(servers);
  if (!cacert.empty()) {
    if (!std::ifstream(cacert)) throw UsageError{"cannot read --cacert " + cacert};
    opt.http.ca_file = cacert;
  }
  // Like the agent's loops: start from entry 2 of the list, resolved once.
  if (base.empty()) base = opt.servers.size() > 1 ? opt.servers[1] : opt.servers.front();
  base = _resolve_server(base, opt.servers);

  const bool delivered = _post_event(base, sid, token, make_heartbeat(1, real_clock().wall()), opt);
  std::printf("%s\n", delivered ? "delivered" : "not delivered");
  return delivered ? 0 : 1;
}

}  // namespace velmora::probe
