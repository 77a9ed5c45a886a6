// The command table of velmora-probe. Each command lives in its own cmd_*.cpp file.
#include "commands.h"

namespace velmora::probe {

int cmd_encode(const Args& args);
int cmd_sign(const Args& args);
int cmd_send(const Args& args);
int cmd_windows(const Args& args);
int cmd_replay(const Args& args);

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"encode", "encode [--spaced]  < payload.json", cmd_encode},
      {"sign", "sign --token TOKEN  < body", cmd_sign},
      {"send",
       "send --sid SID --token TOKEN [--servers URL,URL,URL,URL] [--base URL] [--cacert FILE]",
       cmd_send},
      {"windows", "windows [--recording FILE]", cmd_windows},
      {"replay",
       "replay --recording FILE --sid SID --token TOKEN [--servers URL,URL,...] [--cacert FILE] "
       "[--seconds N]",
       cmd_replay},
  };
  return table;
}

}  // namespace velmora::probe
