// Two worker threads of the agent list processes and run commands at the same time.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/command.h"
#include "platform/processes.h"

namespace velmora {
namespace {

TEST(PlatformConcurrency, TwoThreadsRunCommandsAndListProcessesAtOnce) {
  std::atomic<int> failures{0};
  const auto worker = [&](const std::string& word) {
    for (int i = 0; i < 40; ++i) {
      const CommandResult r = run_command({"echo", word});
      if (r.exit_status != 0 || r.output != word + "\n") ++failures;
      auto en = open_process_enumeration();
      int count = 0;
      while (en->next()) ++count;
      if (count == 0) ++failures;
    }
  };
  std::thread a(worker, "alpha");
  std::thread b(worker, "beta");
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace velmora
