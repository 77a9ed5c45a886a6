#pragma once
// Text helpers for command output and process names: UTF-8 checking, trimming and lower-casing.
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// Length of the well-formed UTF-8 sequence that starts at s[i], or 0 when the bytes there are not
// one (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// The code point of the well-formed sequence of `len` bytes at s[i].
char32_t utf8_decode(std::string_view s, std::size_t i, std::size_t len);

// The bytes of `s` with every ill-formed sequence dropped, nothing put in its place.
std::string drop_invalid_utf8(std::string s);

// `s` without leading and trailing whitespace (ASCII and Unicode spaces).
std::string_view trim_ws(std::string_view s);

// Lower-case form of one code point, as the C library's UTF-8 locale knows it.
char32_t lower_code_point(char32_t c);

// `s` lower-cased code point by code point; bytes that are not valid UTF-8 stay as they are.
std::string lower_text(std::string_view s);

// The text after the last "/" of `s` (all of `s` when it holds none).
std::string_view last_path_component(std::string_view s);

}  // namespace velmora
