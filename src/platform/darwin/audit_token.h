#pragma once
// The audit token of a running process (macOS only; plain C++, usable from .cpp and .mm).
#include <mach/mach.h>

#include <optional>

namespace velmora {

// The audit token of the process `pid` now: it names that one process (its pid and the kernel's
// version of the pid), so a lookup by token cannot reach a later process that reuses the pid.
// The task name port is the least privileged port of a task (no control, only information).
// nullopt where the kernel refuses it (another user's process, for instance).
inline std::optional<audit_token_t> audit_token_of(pid_t pid) {
  mach_port_t name = MACH_PORT_NULL;
  if (task_name_for_pid(mach_task_self(), pid, &name) != KERN_SUCCESS || name == MACH_PORT_NULL) {
    return std::nullopt;
  }
  audit_token_t token{};
  mach_msg_type_number_t count = TASK_AUDIT_TOKEN_COUNT;
  const kern_return_t kr =
      task_info(name, TASK_AUDIT_TOKEN, reinterpret_cast<task_info_t>(&token), &count);
  mach_port_deallocate(mach_task_self(), name);
  if (kr != KERN_SUCCESS || count != TASK_AUDIT_TOKEN_COUNT) return std::nullopt;
  return token;
}

}  // namespace velmora
