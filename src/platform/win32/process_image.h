#pragma once
// The full path of a process's executable image, as the process list and the window list read it.
#include <cstdint>
#include <optional>
#include <string>

namespace velmora::win32 {

// OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION) and QueryFullProcessImageNameW in the Win32 path
// form; nullopt when the process is gone or may not be opened (a protected or elevated process).
std::optional<std::string> process_image_path(std::uint32_t pid);

}  // namespace velmora::win32
