// velmora-probe permission: the agent's guess at the Screen Recording permission.
#include <cstdio>

#include "commands.h"
#include "windows/permission.h"

namespace velmora::probe {

int cmd_permission(const Args& args) {
  ArgReader reader(args);
  const bool open_pane = reader.has("--open-pane");
  reader.finish();
  const bool granted = probably_has_screen_recording_access();
  std::printf("%s\n", granted ? "screen recording: probably granted"
                              : "screen recording: probably missing");
  std::fflush(stdout);
  if (open_pane) open_screen_recording_pane();
  return granted ? 0 : 1;
}

}  // namespace velmora::probe
