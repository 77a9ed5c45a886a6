#pragma once
/// @file The requests to end the program that come as signals: SIGTERM (a shutdown, `kill`, a
/// logout) and SIGHUP (the terminal that started the agent went away).

namespace velmora {

/// Catches SIGTERM and SIGHUP for the rest of the run. Returns a descriptor that becomes readable
/// (one byte per signal) whenever one of them arrives, for the main loop to watch; the signal no
/// longer ends the process by itself. -1 when they could not be caught: they then end the process
/// as before. Call it once, from the main thread, before other threads start.
int catch_termination_signals();

/// Reads away what the descriptor holds (it never blocks).
void drain_termination_signals(int fd);

}  // namespace velmora
