// velmora-probe send: one heartbeat through the agent's own delivery, to check credentials and the
// path to the service. Prints only whether it was delivered; the token is never echoed.
#include <cstdio>

#include "commands.h"
#include "platform/clock.h"
#include "reporting/delivery.h"
#include "reporting/events.h"
#include "service_args.h"

namespace velmora::probe {

int cmd_send(const Args& args) {
  ArgReader reader(args);
  const std::string sid = required_trimmed(reader, "--sid");
  const std::string token = required_trimmed(reader, "--token");
  const std::string servers = reader.value("--servers");
  std::string base = reader.value("--base");
  const std::string cacert = reader.value("--cacert");
  reader.finish();

  DeliveryOptions opt = delivery_options(servers, cacert);
  // Like the agent's loops: start from entry 2 of the list, resolved once.
  if (base.empty()) base = opt.servers.size() > 1 ? opt.servers[1] : opt.servers.front();
  base = _resolve_server(base, opt.servers);

  const bool delivered = _post_event(base, sid, token, make_heartbeat(1, real_clock().wall()), opt);
  std::printf("%s\n", delivered ? "delivered" : "not delivered");
  return delivered ? 0 : 1;
}

}  // namespace velmora::probe
