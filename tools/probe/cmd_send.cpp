// velmora-probe send: one heartbeat through the agent's own delivery, to check credentials and the
// path to the service. Prints whether it was delivered, and on standard error why each attempt
// that failed did; the token is never echoed.
#include <cstdio>
#include <string_view>

#include "commands.h"
#include "platform/clock.h"
#include "probe_text.h"
#include "reporting/delivery.h"
#include "reporting/events.h"
#include "service_args.h"

namespace velmora::probe {

int cmd_send(const Args& args) {
  const ArgReader reader(
      args,
      {.values = {"--sid", "--token", "--token-file", "--servers", "--base", "--cacert"},
       .switches = {}},
      {"--pin"});
  const std::string sid = required_trimmed(reader, "--sid");
  const std::string token = required_token(reader);
  DeliveryOptions opt = delivery_options(reader);
  std::string base = reader.value("--base");
  // A base outside the list would resolve to entry 1 and so be tried twice; that is never meant.
  if (!base.empty() && !owning_entry(base, opt.servers)) {
    throw UsageError{"--base " + printable(base) +
                     " is not one of the servers (nor a URL below one); "
                     "choose one of the --servers entries or the built-in list"};
  }
  // Like the agent's loops: the base resolved once, every other entry after it.
  base = _resolve_server(base.empty() ? base_entry(opt.servers) : base, opt.servers);
  opt.diagnose = [](std::string_view reason) {
    std::fprintf(stderr, "velmora-probe send: %s\n", printable(std::string(reason)).c_str());
  };

  const bool delivered = _post_event(base, sid, token, make_heartbeat(1, real_clock().wall()), opt);
  std::printf("%s\n", delivered ? "delivered" : "not delivered");
  return delivered ? 0 : 1;
}

}  // namespace velmora::probe
