#include "base/text.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace velmora {
namespace {

TEST(DropInvalidUtf8, RemovesIllFormedSequencesOnly) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"hello \xFF world", "hello  world"},
      {"ok \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "ok \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"cut \xE2\x82", "cut "},  // sequence cut short at the end
      {"a\xE2\x82"
       "b",
       "ab"},                                  // cut short in the middle
      {"over\xC0\xAFlong", "overlong"},        // overlong "/"
      {"sur\xED\xA0\x80rogate", "surrogate"},  // U+D800
      {"big\xF4\x90\x80\x80!", "big!"},        // beyond U+10FFFF
      {"\x80\xBF", ""},                        // lone continuation bytes
  };
  for (const auto& c : cases) EXPECT_EQ(drop_invalid_utf8(c.in), c.want) << c.in;
}

TEST(Utf8Prefix, CountsCodePointsAndNeverSplitsOne) {
  const struct {
    std::string in;
    std::size_t limit;
    std::string want;
  } cases[] = {
      {"abc", 2, "ab"},
      {"abc", 9, "abc"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x", 3, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xC3\xA9\xE2\x82\xAC", 1, "\xC3\xA9"},
      {"\xFF\xFE"
       "a",
       2, "\xFF\xFE"},  // each stray byte is one character
      {"\xE2\x82"
       "ab",
       2, "\xE2\x82"},  // a sequence cut short is two stray bytes, not one character
      {"", 5, ""},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_prefix(c.in, c.limit), c.want) << c.in;
}

// The two trimming rules differ only in the Unicode spaces.
TEST(Trim, UnicodeAndAsciiRules) {
  const struct {
    std::string in, ws, ascii;
  } cases[] = {
      {"  a b \t\n\v\f\r", "a b", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x", "\xC2\xA0x\xE3\x80\x80"},  // no-break and ideographic space
      {"\xE2\x80\x83\xFFx", "\xFFx", "\xE2\x80\x83\xFFx"},     // a stray byte is not a space
      {" \t ", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_ws(c.in), c.ws) << c.in;
    EXPECT_EQ(trim_ascii_ws(c.in), c.ascii) << c.in;
  }
}

TEST(LastPathComponent, TextAfterTheLastSlash) {
  EXPECT_EQ(last_path_component("/usr/bin/ssh"), "ssh");
  EXPECT_EQ(last_path_component("/opt/tools/"), "");
  EXPECT_EQ(last_path_component("vboxsvc"), "vboxsvc");
}

}  // namespace
}  // namespace velmora
