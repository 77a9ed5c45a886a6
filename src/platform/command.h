#pragma once
/// @file Running external commands. No shell is involved unless run_shell is used.
#include <string>
#include <vector>

namespace velmora {

struct CommandResult {
  bool started = false;  ///< false: the program could not be started
  int exit_status = -1;  ///< exit status when it exited normally; -1 when killed by a signal
  std::string output;    ///< standard output in full (empty when not captured)
};

/// Runs argv[0] (looked up on PATH) with the other elements as arguments, without a shell.
/// Standard error goes to the null device, standard input is inherited; waits for the end.
/// With capture false, standard output is inherited instead of captured.
/// Never throws; safe from several threads at once; leaks no descriptors; reaps the child.
CommandResult run_command(const std::vector<std::string>& argv, bool capture = true);

/// Runs one command line through the system's standard shell (/bin/sh -c), as run_command.
CommandResult run_shell(const std::string& command_line);

}  // namespace velmora
