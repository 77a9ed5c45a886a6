// velmora-probe sign: the X-Signature value the agent would send for the body on standard input.
#include <cstdio>

#include "commands.h"
#include "reporting/delivery.h"

namespace velmora::probe {

int cmd_sign(const Args& args) {
  ArgReader reader(args);
  const std::string token = reader.required("--token");
  reader.finish();
  std::printf("%s\n", _hmac_sig(token, read_stdin()).c_str());
  return 0;
}

}  // namespace velmora::probe
