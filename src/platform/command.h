#pragma once
/// @file Running external commands. No shell is involved unless run_shell is used.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmora {

/// How long a command may take, from its start to its exit and the end of its output, before it
/// is killed. The slowest tool the agent runs, system_profiler, takes 0.2 to 0.3 s on real Macs
/// and was once seen at 10 s; ps, sysctl and ioreg take well under a second. A stopped or hung
/// tool must not freeze the loop that waits for it, and the loops' stall warning counts this
/// bound in, so it stays a few seconds: a tool that needs longer than 5 s counts as failed for
/// that one pass, and the next pass runs it again.
inline constexpr std::chrono::milliseconds COMMAND_DEADLINE{5000};

/// After the kill, how long the runner waits for the kernel to report the child's end. A child
/// that is stuck in the kernel (an unanswering network file system) may outlast it; it is then
/// left behind unreaped rather than blocking the caller.
inline constexpr std::chrono::milliseconds COMMAND_REAP_GRACE{2000};

struct CommandResult {
  bool started = false;    ///< false: the program could not be started
  int exit_status = -1;    ///< exit status when it exited normally; -1 when killed by a signal
  std::string output;      ///< standard output in full (empty when not captured)
  bool timed_out = false;  ///< killed at its deadline: exit_status -1 and output empty
};

/// Runs argv[0] (looked up on PATH) with the other elements as arguments, without a shell.
/// Standard error goes to the null device, standard input is inherited; waits for the end, at
/// most `deadline`: a command still running then (or whose output is still open, held by a child
/// it started) is killed with SIGKILL, together with every process of its process group, and
/// reaped; it counts as failed (timed_out, exit_status -1, no output), whatever it wrote before.
/// With capture false, standard output is inherited instead of captured.
/// Never throws; safe from several threads at once; leaks no descriptors; reaps the child.
CommandResult run_command(const std::vector<std::string>& argv, bool capture = true,
                          std::chrono::milliseconds deadline = COMMAND_DEADLINE);

/// Runs one command line through the system's standard shell (/bin/sh -c), as run_command.
CommandResult run_shell(const std::string& command_line,
                        std::chrono::milliseconds deadline = COMMAND_DEADLINE);

/// The system tools the agent runs, by name ("ioreg"), each with its absolute path.
using ToolPaths = std::map<std::string, std::string, std::less<>>;

/// Where sysctl, ioreg, system_profiler, ps and open live on macOS: on the system volume, which no
/// user can write. The same table serves Linux, where ioreg and system_profiler do not exist (they
/// then fail to start, as a missing tool should) and `open` is never run.
const ToolPaths& system_tool_paths();

/// The whole environment of a system tool's process: a fixed search path for what the tool itself
/// starts, and the C locale so that its output reads the same on every Mac, whatever language the
/// user chose. Nothing of the agent's own environment reaches the tool.
const std::vector<std::string>& system_tool_environment();

/// Runs the system tool that argv[0] names, from its path in `tools` (never looked up on PATH, no
/// shell), with the other elements as arguments and system_tool_environment() as its environment;
/// otherwise as run_command, deadline included. A name that `tools` does not hold is not started.
CommandResult run_system_tool(const std::vector<std::string>& argv,
                              const ToolPaths& tools = system_tool_paths(), bool capture = true,
                              std::chrono::milliseconds deadline = COMMAND_DEADLINE);

}  // namespace velmora
