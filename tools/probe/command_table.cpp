// The command table of velmora-probe. Each command lives in its own cmd_*.cpp file.
#include "commands.h"

namespace velmora::probe {

int cmd_encode(const Args& args);
int cmd_sign(const Args& args);
int cmd_send(const Args& args);
int cmd_windows(const Args& args);
int cmd_record(const Args& args);
int cmd_replay(const Args& args);
int cmd_processes(const Args& args);
int cmd_tools(const Args& args);
int cmd_guest(const Args& args);
int cmd_permission(const Args& args);
int cmd_check(const Args& args);

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"encode", "encode [--spaced]  < payload.json", cmd_encode},
      {"sign", "sign --token TOKEN  < body", cmd_sign},
      {"send",
       "send --sid SID --token TOKEN [--servers URL,URL,URL,URL] [--base URL] [--cacert FILE]",
       cmd_send},
      {"windows", "windows [--recording FILE]", cmd_windows},
      {"record", "record OUT.json [--frames N] [--interval S] [--redact]", cmd_record},
      {"replay",
       "replay --recording FILE --sid SID --token TOKEN [--servers URL,URL,...] [--cacert FILE] "
       "[--seconds N]",
       cmd_replay},
      {"processes", "processes [--json]", cmd_processes},
      {"tools", "tools", cmd_tools},
      {"guest", "guest", cmd_guest},
      {"permission", "permission [--open-pane]", cmd_permission},
      {"check", "check --sid SID --token TOKEN [--servers URL,URL,...] [--cacert FILE] [--json]",
       cmd_check},
  };
  return table;
}

}  // namespace velmora::probe
