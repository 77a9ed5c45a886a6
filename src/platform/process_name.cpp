#include "platform/process_name.h"

#include "base/text.h"

namespace velmora {

std::optional<std::string> choose_process_name(
    const std::optional<std::string>& comm,
    const std::function<std::optional<std::string>()>& read_long_name,
    const std::optional<std::string>& exe, std::size_t comm_limit) {
  const bool has_comm = comm && !comm->empty();
  if (has_comm && comm->size() < comm_limit) return comm;
  // A long name that doesn't continue the short one belongs to another process that took the
  // pid in between; the short name is the one read first.
  std::optional<std::string> long_name = read_long_name();
  if (long_name && !long_name->empty() && (!has_comm || long_name->starts_with(*comm))) {
    return long_name;
  }
  if (has_comm) return comm;
  if (exe && !exe->empty()) {
    const std::string_view file = last_path_component(*exe);
    if (!file.empty()) return std::string(file);
  }
  return std::nullopt;
}

}  // namespace velmora
