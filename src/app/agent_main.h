#pragma once
// The program's run: one window on the main thread, then a prompt end.
#include "app/app.h"

namespace velmora {

// Shows one App built from `hooks` and runs the main loop until the window is destroyed.
// A QApplication must exist. Returns the main loop's exit status.
int run_window(AppHooks hooks);

// Ends the process at once with `status`, without running static destructors.
[[noreturn]] void end_process(int status);

}  // namespace velmora
