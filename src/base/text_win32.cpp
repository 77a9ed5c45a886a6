// The text rules' OS part on Windows: the NLS character types and the invariant locale's case
// mapping (GetStringTypeW, LCMapStringEx), one code point at a time in UTF-16.
#include <windows.h>

#include <array>

#include "base/text_os.h"

namespace velmora::text_os {
namespace {

// The UTF-16 form of `c` (one unit, or a surrogate pair above U+FFFF); returns the unit count.
int to_utf16(char32_t c, std::array<wchar_t, 2>& out) {
  if (c < 0x10000) {
    out[0] = static_cast<wchar_t>(c);
    return 1;
  }
  const char32_t v = c - 0x10000;
  out[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
  out[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
  return 2;
}

}  // namespace

bool is_unicode_space(char32_t c) {
  std::array<wchar_t, 2> units{};
  if (to_utf16(c, units) != 1) return false;  // no space lies beyond the basic plane
  WORD type = 0;
  if (!GetStringTypeW(CT_CTYPE1, units.data(), 1, &type)) return false;
  return (type & C1_SPACE) != 0;
}

char32_t lower_unicode(char32_t c) {
  std::array<wchar_t, 2> in{};
  const int n = to_utf16(c, in);
  std::array<wchar_t, 4> out{};
  const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in.data(), n, out.data(),
                                static_cast<int>(out.size()), nullptr, nullptr, 0);
  // Only a mapping to exactly one code point is taken; anything else keeps `c`.
  if (got == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return static_cast<char32_t>(out[0]);
  if (got == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF) {
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
           (static_cast<char32_t>(out[1]) - 0xDC00);
  }
  return c;
}

std::string_view path_separators() { return "\\/"; }

}  // namespace velmora::text_os
