#pragma once
// Recognising virtualisation host tools and remote-access tools in a process list.
#include <cstdint>
#include <string>
#include <vector>

#include "environment/processes.h"

namespace velmora {

// One signature match: the row's label, and the process's pid and exe exactly as listed.
struct ToolHit {
  std::string label;
  std::int64_t pid = 0;
  std::string exe;
  bool operator==(const ToolHit&) const = default;
};

// At most one hit per process, in process order; the first matching row of the table wins.
std::vector<ToolHit> _detect_vm_host_tools(const std::vector<ProcessEntry>& proc_list);
std::vector<ToolHit> _detect_remote_tools(const std::vector<ProcessEntry>& proc_list);

}  // namespace velmora
