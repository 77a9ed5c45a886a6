// The text rules' OS part on macOS and Linux: the C library's UTF-8 locale.
#include <locale.h>
#include <wctype.h>
#if __has_include(<xlocale.h>)
#include <xlocale.h>  // newlocale and towlower_l on macOS
#endif

#include <initializer_list>

#include "base/text_os.h"

namespace velmora::text_os {
namespace {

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

}  // namespace

bool is_unicode_space(char32_t c) {
  const locale_t loc = utf8_locale();
  return loc != locale_t{} && iswspace_l(static_cast<wint_t>(c), loc) != 0;
}

char32_t lower_unicode(char32_t c) {
  const locale_t loc = utf8_locale();
  if (loc == locale_t{}) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

std::string_view path_separators() { return "/"; }

}  // namespace velmora::text_os
