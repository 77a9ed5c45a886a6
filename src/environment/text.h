#pragma once
// Names of processes and tools as they are compared and shown.
#include <string>
#include <string_view>

namespace velmora {

// `s` trimmed of leading and trailing whitespace, then lower-cased (non-ASCII letters included).
std::string _norm(std::string_view s);

// A short display name for an executable path: the leftmost application bundle's name, else the
// last path component up to its first "."; `fallback` when that leaves nothing.
std::string display_name_from_exe(std::string_view exe, std::string_view fallback = "");

}  // namespace velmora
