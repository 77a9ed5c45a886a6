#pragma once
// Ill-formed UTF-8 as other programs hand it over, and how the encodings write it: each offending
// byte becomes U+FFFD and decoding resumes at the next byte. One table for the encoder's own
// cases and for window texts on their way through the inventory.
#include <string>
#include <vector>

namespace velmora::testing {

struct InvalidUtf8Case {
  const char* name;
  std::string raw;      // the bytes as received
  std::string escaped;  // the text between the quotation marks of the JSON encodings
};

inline const std::vector<InvalidUtf8Case>& invalid_utf8_cases() {
  static const std::vector<InvalidUtf8Case> cases = {
      {"lone 0xFF",
       "a\xFF"
       "b",
       R"(a\ufffdb)"},
      {"bytes never in UTF-8",
       "\xFF\xFE"
       "x",
       R"(\ufffd\ufffdx)"},
      {"stray continuation byte",
       "a\x80"
       "b",
       R"(a\ufffdb)"},
      {"stray continuation then valid", "\x80\xC3\xA9", R"(\ufffd\u00e9)"},
      {"truncated at end", "a\xC3", R"(a\ufffd)"},
      {"cut-short three-byte sequence at the end", "ab\xE2\x82", R"(ab\ufffd\ufffd)"},
      {"truncated before ASCII", "\xE2\x82x", R"(\ufffd\ufffdx)"},
      {"valid after broken", "\xE2\x28\xC3\xA9", R"(\ufffd(\u00e9)"},
      {"overlong slash",
       "\xC0\xAF"
       "etc",
       R"(\ufffd\ufffdetc)"},
      {"UTF-16 surrogate as UTF-8", "\xED\xA0\x80", R"(\ufffd\ufffd\ufffd)"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},
      {"lead byte past U+10FFFF", "\xF5\x80\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},
  };
  return cases;
}

}  // namespace velmora::testing
