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
int cmd_audio(const Args& args);
int cmd_cameras(const Args& args);
int cmd_displays(const Args& args);
int cmd_permission(const Args& args);
int cmd_check(const Args& args);

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"encode", "encode [--spaced]  < payload.json",
       "Writes the agent's byte-exact encoding of the JSON object on standard input: compact (the\n"
       "signed body) or, with --spaced, the legacy body.\n",
       cmd_encode},
      {"sign", "sign --token TOKEN  < body",
       "Prints the X-Signature value the agent would send for the body on standard input: "
       "HMAC-SHA256\n"
       "keyed by the token, as 64 lower-case hexadecimal digits.\n",
       cmd_sign},
      {"send",
       "send --sid SID --token TOKEN|--token-file FILE [--servers URL,URL,URL,URL] [--base URL] "
       "[--cacert FILE] [--pin sha256//BASE64]...",
       "Delivers one heartbeat through the agent's own delivery (signed form, legacy fallback, "
       "every\n"
       "allowed server from the base on: entry 2, or --base, one of the servers) and says whether "
       "it\n"
       "was delivered; on standard error why each failed attempt failed. The token is never "
       "printed.\n",
       cmd_send},
      {"windows", "windows [--recording FILE]",
       "Prints the capture-excluded window inventory as the compact encoding of its records: of "
       "this\n"
       "machine now, or of every frame of a recording, one line each.\n",
       cmd_windows},
      {"record", "record OUT.json [--frames N] [--interval S] [--redact]",
       "Writes what this machine's window server, running-application registry, process table and\n"
       "display list report as a recording that `windows --recording` and `replay` read; --redact\n"
       "hides titles, account names and display names.\n",
       cmd_record},
      {"replay",
       "replay --recording FILE --sid SID --token TOKEN|--token-file FILE [--servers URL,URL,...] "
       "[--cacert FILE] [--pin sha256//BASE64]... "
       "[--seconds N] [--loop] [--environment]",
       "Runs the real monitor loop over a recording against a service, printing each status and "
       "each\n"
       "event with its delivery result (why its last attempt failed, when it was not delivered), "
       "and\n"
       "on standard error why each attempt or pass failed. --loop plays the recording again from "
       "its\n"
       "first frame after its last (\"round N\" as each round starts) until stopped; "
       "--environment\n"
       "also runs the environment watch of this machine (processes, tools, guest probe) against "
       "the\n"
       "same session. When the recording holds displays and extension events are on, their "
       "events\n"
       "are played too.\n",
       cmd_replay},
      {"processes", "processes [--json]",
       "Lists the running processes exactly as the environment watch sees them.\n", cmd_processes},
      {"tools", "tools",
       "Lists the virtualisation and remote-access tools running now, with the display name their\n"
       "event would carry; says so on standard error when none is running.\n",
       cmd_tools},
      {"guest", "guest [--facts FILE]",
       "Runs the virtual-machine guest probe once and prints its evidence; exit status 1 when no\n"
       "guest is found. --facts takes the commands' outputs and the kernel variables from a JSON\n"
       "file instead of this machine (see the README).\n",
       cmd_guest},
      {"audio", "audio [--recording FILE]",
       "Prints the audio devices (transport, directions, the default input) and the processes\n"
       "reading audio input with the application that owns each, then the members of the\n"
       "AUDIO_DEVICES event they make: of this machine now, or of every frame of a recording.\n"
       "Reads device and process lists only; opens no stream and asks for no permission.\n",
       cmd_audio},
      {"cameras", "cameras [--recording FILE]",
       "Prints the cameras (transport, built-in or not, in use or idle, name, model), virtual\n"
       "ones included, then the members of the CAMERAS event they make: of this machine now, or\n"
       "of every frame of a recording. Opens no capture session and asks for no permission.\n",
       cmd_cameras},
      {"displays", "displays [--json]",
       "Lists the displays of this login session as the agent reports them: id, kind (built-in,\n"
       "external, airplay, sidecar, virtual), size, flags (main, builtin, mirror, asleep) and "
       "name.\n",
       cmd_displays},
      {"permission", "permission [--open-pane]",
       "Prints the Screen Recording permission: the system's answer, the guess from the window "
       "list\n"
       "and the one acted on; --open-pane then opens its pane in System Settings (macOS only).\n",
       cmd_permission},
      {"check",
       "check --sid SID --token TOKEN|--token-file FILE [--servers URL,URL,...] [--cacert FILE] "
       "[--pin sha256//BASE64]... [--json]",
       "The check before an exam: a signed and a legacy heartbeat to every allowed server, timed, "
       "then\n"
       "the local findings the agent would report. The token is never printed.\n",
       cmd_check},
  };
  return table;
}

}  // namespace velmora::probe
