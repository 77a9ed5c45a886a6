#include "environment/text.h"

#include <gtest/gtest.h>

#include "environment/processes.h"

namespace velmora {
namespace {

TEST(Norm, TrimsAndLowerCasesBeyondAscii) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"  TeamViewer \t\n", "teamviewer"},
      {"ÜBER", "über"},
      {"\u2003ΑΝΥDESK Ωmega\u3000", "ανυdesk ωmega"},  // Unicode spaces at both ends
      {"A\xFF"
       "B",
       "a\xFF"
       "b"},  // a stray byte is kept as it is
  };
  for (const auto& c : cases) EXPECT_EQ(_norm(c.in), c.want) << c.in;
}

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

TEST(DisplayNameFromExe, Examples) {
  const struct {
    std::string exe, fallback, want;
  } cases[] = {
      {"/Applications/VirtualBox.app/Contents/MacOS/VirtualBox", "x", "VirtualBox"},
      {"/Applications/Parallels Desktop.app/Contents/MacOS/prl_client_app", "",
       "Parallels Desktop"},
      {"vboxsvc", "x", "vboxsvc"},
      {"", "Foo", "Foo"},
      {"   ", "Foo", "Foo"},
      {"/opt/tools/", "Foo", "Foo"},
      {"/usr/local/bin/tool.sh", "x", "tool"},
      {"/opt/x/archive.tar.gz", "x", "archive"},
      {"/Applications/Outer.app/Contents/Inner.app/Contents/MacOS/run", "", "Outer"},
      {"/Applications/.app/bin/run", "", "run"},
      {"/Applications/  .app/bin/run", "", "run"},
      {"/Applications/Big.APP/bin/run", "", "run"},  // the ending is case-sensitive
      {"  /Applications/ Spaced .app/x  ", "", "Spaced"},
      {"/opt/x/.hidden", "", ""},
      {"/opt/x/.hidden", "Label", "Label"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_name_from_exe(c.exe, c.fallback), c.want) << c.exe;
  }
}

}  // namespace
}  // namespace velmora
