#include "platform/win32/process_image.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide.h"

namespace velmora::win32 {

std::optional<std::string> process_image_path(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;  // the idle process has no image
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return std::nullopt;
  std::optional<std::string> out;
  // Long paths (\\?\ forms) may pass MAX_PATH: grow until the path fits.
  for (DWORD size = MAX_PATH; size <= 32768 && !out; size *= 4) {
    std::vector<wchar_t> buffer(size);
    DWORD len = size;
    if (QueryFullProcessImageNameW(process, 0, buffer.data(), &len)) {
      out = to_utf8(std::wstring_view(buffer.data(), len));
    } else if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      break;
    }
  }
  CloseHandle(process);
  return out;
}

}  // namespace velmora::win32
