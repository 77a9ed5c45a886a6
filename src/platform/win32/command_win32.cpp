// Commands on Windows are not run yet: nothing is started.
#include "platform/command.h"

namespace velmora {

CommandResult run_command(const std::vector<std::string>& /*argv*/, bool /*capture*/,
                          std::chrono::milliseconds /*deadline*/) {
  return CommandResult{};
}

CommandResult run_shell(const std::string& /*command_line*/,
                        std::chrono::milliseconds /*deadline*/) {
  return CommandResult{};
}

const ToolPaths& system_tool_paths() {
  static const ToolPaths paths;
  return paths;
}

const std::vector<std::string>& system_tool_environment() {
  static const std::vector<std::string> env;
  return env;
}

CommandResult run_system_tool(const std::vector<std::string>& /*argv*/, const ToolPaths& /*tools*/,
                              bool /*capture*/, std::chrono::milliseconds /*deadline*/) {
  return CommandResult{};
}

}  // namespace velmora
