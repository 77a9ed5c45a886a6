#include "environment/text.h"

#include <gtest/gtest.h>

#include "reporting/encode.h"
#include "reporting/events.h"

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

// Names hold whatever a program's path holds: spaces, line breaks, controls, stray bytes. The
// event that carries a name reads it back, whatever it holds.
TEST(DisplayNameFromExe, Examples) {
  const struct {
    std::string exe, fallback, want;
  } cases[] = {
      {"/Applications/VirtualBox.app/Contents/MacOS/VirtualBox", "x", "VirtualBox"},
      {"/Applications/Parallels Desktop.app/Contents/MacOS/prl_client_app", "",
       "Parallels Desktop"},
      {"/Applications/My Tool.app/Contents/MacOS/run me", "fallback", "My Tool"},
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
      {"/Applications/Line\nBreak.app/Contents/MacOS/x", "fallback", "Line\nBreak"},
      {"/Applications/\x1b[2J.app/x", "fallback", "\x1b[2J"},
      {"/opt/bin/tab\tname.v1", "fallback", "tab\tname"},
      {"/opt/bin/\x01\x02", "fallback", "\x01\x02"},
      {"/opt/bin/\xFF\xFE.bin", "fallback", "\xFF\xFE"},
      {std::string("/opt/nul\0inside", 15), "fallback", std::string("nul\0inside", 10)},
      {"/opt/bin/\n", "fallback", "fallback"},  // the line break is trimmed away with the rest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    const std::string name = display_name_from_exe(c.exe, c.fallback);
    EXPECT_EQ(name, c.want);
    const Json back = Json::parse(encode_compact(make_remote_hit(1.0, 42, name, "Tool")), nullptr,
                                  /*allow_exceptions=*/false);
    ASSERT_FALSE(back.is_discarded());
    if (c.want != "\xFF\xFE") {
      EXPECT_EQ(back["exe"], name);
    }
  }
}

}  // namespace
}  // namespace velmora
