#pragma once
// Process inventory, command runner and the text helpers used when processes are matched.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

struct ProcessEntry {
  std::int64_t pid = 0;
  std::string name;
  std::string exe;
  bool operator==(const ProcessEntry&) const = default;
};

// The whole process list of one moment (the lazy _iter_processes read to its end).
using ProcessLister = std::function<std::vector<ProcessEntry>()>;

// _iter_processes read to its end, with the live platform back end.
std::vector<ProcessEntry> _list_processes();

}  // namespace velmora
