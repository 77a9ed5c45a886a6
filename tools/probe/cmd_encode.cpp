// velmora-probe encode: the agent's byte-exact encoding of a JSON object read from standard input,
// for checking a signature or a service's parser against the agent's own bytes.
#include <cstdio>

#include "commands.h"
#include "reporting/encode.h"
#include "base/json.h"

namespace velmora::probe {

int cmd_encode(const Args& args) {
  const ArgReader reader(args, {.values = {}, .switches = {"--spaced"}});
  const bool spaced = reader.has("--spaced");
  // An ordered parse keeps member order and keeps 1 and 1.0 apart, as the agent's payloads do.
  const Json payload = Json::parse(read_stdin(), nullptr, /*allow_exceptions=*/false);
  if (payload.is_discarded()) throw UsageError{"standard input is not valid JSON (UTF-8)"};
  if (!payload.is_object()) throw UsageError{"standard input must hold one JSON object"};
  const std::string out = spaced ? encode_spaced(payload) : encode_compact(payload);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace velmora::probe
