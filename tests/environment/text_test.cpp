#include "environment/text.h"

#include <gtest/gtest.h>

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
