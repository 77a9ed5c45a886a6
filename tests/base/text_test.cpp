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
      {"\xE2\x80\x83\xFFx", "\xFFx", "\xE2\x80\x83\xFFx"},      // a stray byte is not a space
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
#if defined(_WIN32)
  // Windows paths take either separator, and a drive letter's colon is no separator.
  EXPECT_EQ(last_path_component("C:\\Program Files\\AnyDesk\\AnyDesk.exe"), "AnyDesk.exe");
  EXPECT_EQ(last_path_component("Z:\\opt/tools\\vmtoolsd.exe"), "vmtoolsd.exe");
  EXPECT_EQ(last_path_component("C:tool.exe"), "C:tool.exe");
#else
  // Elsewhere a backslash is an ordinary character of a file name.
  EXPECT_EQ(last_path_component("/tmp/a\\b"), "a\\b");
#endif
}

// Lower-casing and the space class come from the OS beyond ASCII. Both agree on the letters a
// process or vendor name holds; U+0130 (capital I with dot above) is where they part.
TEST(LowerText, UnicodeLettersAsTheOsMapsThem) {
  EXPECT_EQ(lower_text("VBoxService \xC3\x89T\xC3\x89 \xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91"),
            "vboxservice \xC3\xA9t\xC3\xA9 \xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1");
  EXPECT_EQ(lower_text("\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 \xFF"),
            "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xFF");
#if defined(_WIN32)
  EXPECT_EQ(lower_code_point(U'\u0130'), U'\u0130');
#else
  EXPECT_EQ(lower_code_point(U'\u0130'), U'i');
#endif
  EXPECT_EQ(trim_ws("\xE2\x80\x83x\xE3\x80\x80"), "x");  // em space and ideographic space
}

}  // namespace
}  // namespace velmora
