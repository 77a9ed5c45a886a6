#pragma once
/// @file Waiting on a command-line tool's main thread without starving the main run loop.
#include <chrono>

namespace velmora {

/// Waits `d`. On macOS, on the main thread, it runs the main run loop meanwhile (default mode):
/// AppKit updates what NSRunningApplication reports (which applications run, their names and
/// bundles) only as that loop turns, and a tool that only sleeps would read the registry as it
/// was. Elsewhere, and on any other thread, it sleeps.
void wait_turning_main_run_loop(std::chrono::milliseconds d);

}  // namespace velmora
