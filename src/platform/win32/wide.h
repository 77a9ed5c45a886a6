#pragma once
// UTF-8 inside the agent, UTF-16 at the Windows API: the two conversions, done by the system
// (MultiByteToWideChar, WideCharToMultiByte). Ill-formed input becomes U+FFFD, never an error.
#include <string>
#include <string_view>

namespace velmora::win32 {

std::wstring to_wide(std::string_view utf8);

std::string to_utf8(std::wstring_view wide);

}  // namespace velmora::win32
