// Which process name is reported when the OS keeps a short and a long one.
#include "platform/process_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

using Name = std::optional<std::string>;

struct NameCase {
  const char* what;
  Name comm;
  Name long_name;
  Name exe;
  Name expected;
  int long_reads;  // how often the long name is asked for
};

TEST(ProcessName, ShortNameFirstThenLongNameThenExecutable) {
  const Name none;
  const std::vector<NameCase> cases = {
      {"a short name that can't have been cut", "screensharingd", none, "/x/y", "screensharingd",
       0},
      {"a short name at the limit: the long name continues it", "Chrome Remote D",
       "Chrome Remote Desktop Host", none, "Chrome Remote Desktop Host", 1},
      {"at the limit, long name refused (a root daemon): the file name continues the short one",
       "TeamViewer_Serv", none, "/Applications/TeamViewer.app/Contents/MacOS/TeamViewer_Service",
       "TeamViewer_Service", 1},
      {"at the limit, long name refused, a file name that does not continue the short one",
       "TeamViewer_Serv", none, "/usr/local/bin/tv", "TeamViewer_Serv", 1},
      {"at the limit, long name refused, a file name equal to the short one", "TeamViewer_Serv",
       none, "/opt/TeamViewer_Serv", "TeamViewer_Serv", 1},
      {"at the limit, a long name of another process", "Chrome Remote D", "bash", none,
       "Chrome Remote D", 1},
      {"at the limit, a long name of another process, the file name continues the short one",
       "Chrome Remote D", "bash", "/opt/Chrome Remote Desktop Host", "Chrome Remote Desktop Host",
       1},
      {"the long name cut at its own limit: the file name continues it", "remoting_me2me_",
       "remoting_me2me_host_service_lon",
       "/Library/PrivilegedHelperTools/remoting_me2me_host_service_long_name",
       "remoting_me2me_host_service_long_name", 1},
      {"the long name continues the short one, the file name does not", "Chrome Remote D",
       "Chrome Remote Desktop Host", "/opt/remoting_host", "Chrome Remote Desktop Host", 1},
      {"the long name and a longer file name both continue the short one, the file name not "
       "the long one",
       "Chrome Remote D", "Chrome Remote Desktop Host", "/opt/Chrome Remote Display Helper Tool",
       "Chrome Remote Desktop Host", 1},
      {"no short name: the long name", none, "AnyDesk", "/a/AnyDesk", "AnyDesk", 1},
      {"an empty short name counts as none", "", "AnyDesk", none, "AnyDesk", 1},
      {"neither name: the executable's file name", none, none, "/usr/libexec/screensharingd",
       "screensharingd", 1},
      {"an executable path without a slash", none, "", "ARDAgent", "ARDAgent", 1},
      {"nothing readable", none, none, none, none, 1},
      {"a path ending in a slash gives no name", none, none, "/odd/", none, 1},
  };
  for (const auto& c : cases) {
    int reads = 0;
    const Name got = choose_process_name(
        c.comm,
        [&] {
          ++reads;
          return c.long_name;
        },
        c.exe, 15);
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(reads, c.long_reads) << c.what;
  }
}

}  // namespace
}  // namespace velmora
