#pragma once
/// @file Entitlements of a running process as the kernel holds them. Reading them never opens the
/// process's executable, so it can never make the system ask the user for access to a folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

/// Which of `names` the process `pid` holds with the value true, in the order of `names`.
/// nullopt when the process is gone or the system does not say (another user's process).
/// macOS: the Security framework's task entitlements; other systems: always nullopt.
/// Safe to call from any thread.
std::optional<std::vector<std::string>> read_true_entitlements(
    std::int64_t pid, const std::vector<std::string>& names);

}  // namespace velmora
