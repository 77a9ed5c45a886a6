// The monitor thread lists processes while the environment thread runs probe commands and
// matches names: the first use of the case-mapping locale can happen on either thread.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "environment/processes.h"
#include "environment/signatures.h"
#include "environment/text.h"

namespace velmora {
namespace {

TEST(EnvironmentConcurrency, ListingRunningAndMatchingFromTwoThreads) {
  std::atomic<int> failures{0};
  const auto monitor = [&] {
    for (int i = 0; i < 20; ++i) {
      if (_list_processes().empty()) ++failures;
      if (_norm(" ÜBER ") != "über") ++failures;
    }
  };
  const auto environment = [&] {
    for (int i = 0; i < 20; ++i) {
      if (safe_run(kViaShell, "echo VMware") != "VMware\n") ++failures;
      const auto hits = _detect_remote_tools({{1, "  ANYDESK  ", ""}});
      if (hits.size() != 1) ++failures;
    }
  };
  std::thread a(monitor);
  std::thread b(environment);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace velmora
