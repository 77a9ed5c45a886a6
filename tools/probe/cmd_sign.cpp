// velmora-probe sign: the X-Signature value the agent would send for the body on standard input.
#include <cstdio>

#include "commands.h"
#include "reporting/delivery.h"

namespace velmora::probe {

int cmd_sign(const Args& args) {
  const ArgReader reader(args, {.values = {"--token"}, .switches = {}});
  const std::string token = reader.required("--token");
  std::printf("%s\n", _hmac_sig(token, read_stdin()).c_str());
  return 0;
}

}  // namespace velmora::probe
