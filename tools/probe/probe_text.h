#pragma once
// Process names, paths and command output are outside input: shown one per line, so control
// characters are escaped rather than printed.
#include <cstdio>
#include <string>

#include "base/utf8.h"

namespace velmora::probe {

// C0 controls, DEL and the backslash itself are escaped; so are C1 controls (U+0080..U+009F) and
// bytes that are not UTF-8, which a terminal may take for the start of a control sequence too.
inline std::string printable(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = utf8_sequence_length(s, i);
    const bool c1 = len == 2 && b == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0;
    if (len == 0 || c1 || b < 0x20 || b == 0x7F || b == '\\') {
      for (const std::size_t end = i + (len == 0 ? 1 : len); i < end; ++i) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned char>(s[i]));
        out += esc;
      }
    } else {
      out.append(s, i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace velmora::probe
