#pragma once
// The parts of the text rules that each OS answers in its own way (text_posix.cpp,
// text_win32.cpp): the Unicode space class, lower-casing beyond ASCII, and the path separators.
#include <string_view>

namespace velmora::text_os {

// Whether the non-ASCII code point `c` is in the OS's space class.
bool is_unicode_space(char32_t c);

// Lower-case form of the non-ASCII code point `c` (c itself when the OS knows none).
char32_t lower_unicode(char32_t c);

// The characters that separate the components of a path.
std::string_view path_separators();

}  // namespace velmora::text_os
