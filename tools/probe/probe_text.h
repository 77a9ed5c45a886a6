#pragma once
// Process names, paths and command output are outside input: shown one per line, so control
// characters are escaped rather than printed.
#include <cstdio>
#include <string>

namespace velmora::probe {

inline std::string printable(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '\\') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", b);
      out += esc;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace velmora::probe
