#pragma once
// The program's run: one window on the main thread, then a prompt end.
#include <functional>
#include <memory>

#include "app/app.h"

namespace velmora {

// The window's hooks for a run, given the run state that every session of the run shares.
using HooksFactory = std::function<AppHooks(std::shared_ptr<RunState>)>;

// The whole program, from main: first removes from the environment what would change the
// agent's traffic (before any thread or request), then catches SIGTERM and SIGHUP so that each
// closes the window as its close button does (a live session is stopped and ended at the service
// within the window's 900 ms, then the program ends), creates the QApplication with no argument
// but the program's name, and runs the window with `make_hooks`' hooks until it is destroyed.
[[noreturn]] void agent_main(char* program_name, const HooksFactory& make_hooks);

// Shows one App built from `hooks` and runs the main loop until the window is destroyed.
// A QApplication must exist. Returns the main loop's exit status.
int run_window(AppHooks hooks);

// Ends the process at once with `status`, without running static destructors.
[[noreturn]] void end_process(int status);

}  // namespace velmora
