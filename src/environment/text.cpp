#include "environment/text.h"

#include <locale.h>
#include <wctype.h>
#if __has_include(<xlocale.h>)
#include <xlocale.h>  // newlocale and towlower_l on macOS
#endif

#include <algorithm>
#include <initializer_list>

#include "environment/processes.h"

namespace velmora {
namespace {

bool in(unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }

// Case mapping and the space class come from the C library's UTF-8 locale: glibc has C.UTF-8
// built in (2.35 and later), macOS ships en_US.UTF-8 and UTF-8. Made once, never freed.
// Without any of them only ASCII letters are lower-cased.
locale_t utf8_locale() {
  static const locale_t loc = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"}) {
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, locale_t{})) return l;
    }
    return locale_t{};
  }();
  return loc;
}

bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F);
  // The no-break spaces are not in the C library's space class but are whitespace all the same.
  if (c == 0x85 || c == 0xA0 || c == 0x2007 || c == 0x202F) return true;
  const locale_t loc = utf8_locale();
  return loc != locale_t{} && iswspace_l(static_cast<wint_t>(c), loc) != 0;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Start of the code point that ends at s[end - 1] (a stray byte counts as one).
std::size_t last_code_point_start(std::string_view s, std::size_t end) {
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    if (utf8_sequence_length(s, end - back) == back) return end - back;
  }
  return end - 1;
}

char32_t code_point_at(std::string_view s, std::size_t i, std::size_t* len) {
  *len = utf8_sequence_length(s, i);
  if (*len == 0) {
    *len = 1;
    return 0xFFFD;  // not a space, not a letter
  }
  return utf8_decode(s, i, *len);
}

}  // namespace

std::string_view last_path_component(std::string_view s) {
  const std::size_t slash = s.rfind('/');
  return slash == std::string_view::npos ? s : s.substr(slash + 1);
}

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const std::size_t left = s.size() - i;
  const unsigned char b = at(0);
  if (b < 0x80) return 1;
  // Second-byte ranges per lead byte exclude overlong forms, surrogates and values past U+10FFFF.
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  std::size_t len = 0;
  if (in(b, 0xC2, 0xDF)) {
    len = 2;
  } else if (in(b, 0xE0, 0xEF)) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (in(b, 0xF0, 0xF4)) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (left < len || !in(at(1), lo, hi)) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (!in(at(k), 0x80, 0xBF)) return 0;
  }
  return len;
}

char32_t utf8_decode(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]));
  };
  if (len == 1) return b(0);
  char32_t c = b(0) & (0xFFU >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (b(k) & 0x3F);
  return c;
}

std::string drop_invalid_utf8(std::string s) {
  // Compacts in place: command output can be megabytes and is almost always valid already.
  std::size_t out = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t len = utf8_sequence_length(s, i);
    if (len == 0) {
      ++i;
      continue;
    }
    if (out != i) std::copy(s.data() + i, s.data() + i + len, s.data() + out);
    out += len;
    i += len;
  }
  s.resize(out);
  return s;
}

std::string_view trim_ws(std::string_view s) {
  std::size_t begin = 0;
  std::size_t len = 0;
  while (begin < s.size() && is_space(code_point_at(s, begin, &len))) begin += len;
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t start = last_code_point_start(s, end);
    if (!is_space(code_point_at(s, start, &len))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

char32_t lower_code_point(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  const locale_t loc = utf8_locale();
  if (loc == locale_t{}) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

std::string lower_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t len = utf8_sequence_length(s, i);
    if (len <= 1) {  // ASCII, or a stray byte kept as it is
      const char ch = s[i];
      out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + ('a' - 'A')) : ch;
      ++i;
      continue;
    }
    append_utf8(out, lower_code_point(utf8_decode(s, i, len)));
    i += len;
  }
  return out;
}

std::string _norm(std::string_view s) { return lower_text(trim_ws(s)); }

std::string display_name_from_exe(std::string_view exe, std::string_view fallback) {
  const std::string_view path = trim_ws(exe);
  std::size_t pos = 0;
  while (!path.empty()) {
    const std::size_t slash = path.find('/', pos);
    const std::string_view part =
        path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (part.ends_with(".app")) {
      const std::string_view bundle = trim_ws(part.substr(0, part.size() - 4));
      if (!bundle.empty()) return std::string(bundle);
    }
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  std::string_view last = last_path_component(path);
  last = last.substr(0, last.find('.'));
  return std::string(last.empty() ? fallback : last);
}

}  // namespace velmora
