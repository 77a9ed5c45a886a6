// velmora-probe permission: the Screen Recording permission as the system states it and as the
// window list suggests it; exits by the answer the agent acts on.
#include <cstdio>

#include "commands.h"
#include "windows/permission.h"

namespace velmora::probe {

int cmd_permission(const Args& args) {
  const ArgReader reader(args, {.values = {}, .switches = {"--open-pane"}});
  const bool open_pane = reader.has("--open-pane");
  const ScreenRecordingCheck check = check_screen_recording();
  std::printf("system answer: %s\n", access_text(check.system));
  std::printf("window list: %s\n", check.window_list ? "probably granted" : "probably missing");
  std::printf("screen recording: %s\n", screen_recording_verdict(check).c_str());
  if (open_pane && !kHasScreenRecordingPane) {
    // `open` would be xdg-open here, handed a macOS settings address.
    std::printf("no privacy pane to open: Screen Recording settings exist on macOS only\n");
  }
  std::fflush(stdout);
  if (open_pane && kHasScreenRecordingPane) open_screen_recording_pane();
  return check.granted() ? 0 : 1;
}

}  // namespace velmora::probe
