#include "platform/win32/wide.h"

#include <windows.h>

#include <climits>

namespace velmora::win32 {

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int in_len = static_cast<int>(utf8.size());
  // Without MB_ERR_INVALID_CHARS the system puts U+FFFD for each ill-formed sequence.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_len, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_len, out.data(), n) != n) return {};
  return out;
}

std::string to_utf8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int in_len = static_cast<int>(wide.size());
  // A lone surrogate becomes U+FFFD (the flag-free conversion since Windows Vista).
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_len, out.data(), n, nullptr, nullptr) != n) {
    return {};
  }
  return out;
}

}  // namespace velmora::win32
