// velmora-agent.exe: the window that runs monitoring sessions, on Windows.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/win32/window_win32.h"
#include "platform/wire_environment.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int show_command) {
  velmora::scrub_wire_environment();
  // The agent takes no command line. One run state for the whole run: the sequence counter and
  // the sticky pids continue across sessions.
  auto run_state = std::make_shared<velmora::RunState>();
  auto window = velmora::Win32Window::create(instance, velmora::live_lifecycle_hooks(run_state));
  if (!window) return 1;
  window->show(show_command);
  const int status = velmora::Win32Window::run_message_loop(window->hwnd());
  // Worker threads are detached and may still be inside a network time-out or their teardown;
  // ending here, as daemon threads end with their program, leaves them nothing to trip over.
  std::fflush(nullptr);
  std::_Exit(status);
}
