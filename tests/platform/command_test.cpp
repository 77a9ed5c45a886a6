#include "platform/command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sstream>

#include <gtest/gtest.h>

#include "fakes/caller_environment.h"

namespace velmora {
namespace {

using testing::ScopedEnv;
using testing::ScopedWorkingFolder;
using testing::TempFolder;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// No child of ours may be left behind, exited or not.
void expect_no_children() {
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(RunCommand, ReportsStatusAndOutputOfDirectAndShellForms) {
  CommandResult r = run_command({"printf", "%s|%s", "a b", "$HOME"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.output, "a b|$HOME");  // arguments reach the program as they are, no shell

  r = run_shell("echo out; echo err >&2; exit 3");
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.output, "out\n");  // standard error is not captured

  r = run_shell("kill -KILL $$");
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, -1);
  expect_no_children();
}

TEST(RunCommand, MissingProgramIsNotStarted) {
  const CommandResult r = run_command({"velmora-no-such-program-here"});
  EXPECT_FALSE(r.started);
  EXPECT_EQ(run_command({}).started, false);
  expect_no_children();
}

// The user who starts the agent chooses its search path and environment. A system tool runs from
// its table path, never from the search path, and sees only the fixed environment.
TEST(RunSystemTool, TablePathAndFixedEnvironmentWhateverTheCallerSet) {
  TempFolder decoys;
  for (const char* name : {"ioreg", "env", "printf"}) {
    decoys.write(name, "#!/bin/sh\necho decoy\n", true);
  }
  const ScopedEnv hostile({"PATH=" + decoys.path() + ":/usr/bin:/bin", "LANG=tr_TR.UTF-8",
                           "LC_ALL=tr_TR.UTF-8", "https_proxy=http://127.0.0.1:9/",
                           "SSL_CERT_FILE=/dev/null", "DYLD_INSERT_LIBRARIES=/tmp/x.dylib"});
  const ToolPaths tools = {{"ioreg", "/usr/bin/env"}, {"sysctl", "/usr/bin/printf"}};

  CommandResult r = run_system_tool({"ioreg"}, tools);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(lines(r.output), system_tool_environment());

  r = run_system_tool({"sysctl", "%s|%s", "a b", "$HOME"}, tools);
  EXPECT_EQ(r.output, "a b|$HOME");  // arguments as they are, no shell

  // Not in the table, or a table entry that is not an absolute path: nothing starts, not even
  // the program of that name on the search path, or in the working folder.
  EXPECT_FALSE(run_system_tool({"printf", "x"}, tools).started);
  {
    const ScopedWorkingFolder here(decoys.path());  // it holds a program named env
    for (const char* relative : {"env", "./env"}) {
      EXPECT_FALSE(run_system_tool({"env"}, {{"env", relative}}).started) << relative;
    }
  }
  EXPECT_FALSE(run_system_tool({}, tools).started);
  expect_no_children();
}

TEST(RunCommand, CapturesLargeOutputInFull) {
  const CommandResult r = run_command({"head", "-c", "5000000", "/dev/zero"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.output.size(), 5000000u);
}

TEST(RunCommand, ChildInheritsNoDescriptorBeyondTheStandardThree) {
  // A descriptor opened without close-on-exec, as a library on another thread might.
  // Placed high so that it cannot be mistaken for a descriptor the child opens itself.
  const int opened = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  const int foreign = ::dup2(opened, 57);
  ::close(opened);
  ASSERT_EQ(foreign, 57);
  // /dev/fd lists the calling process's descriptors on Linux (via /proc) and on macOS (fdesc).
  const CommandResult r = run_command({"ls", "/dev/fd"});
  ::close(foreign);
  ASSERT_EQ(r.exit_status, 0);
  const std::vector<std::string> fds = lines(r.output);
  for (const char* standard : {"0", "1", "2"}) {
    EXPECT_NE(std::find(fds.begin(), fds.end(), standard), fds.end()) << r.output;
  }
  EXPECT_EQ(std::find(fds.begin(), fds.end(), std::to_string(foreign)), fds.end()) << r.output;
  // Beyond those, only what ls opens itself: the directory it lists, and on macOS "." before it.
  EXPECT_LE(fds.size(), 5u) << r.output;
}

TEST(RunCommand, StandardErrorGoesToTheNullDevice) {
  const CommandResult r = run_shell("[ /dev/fd/2 -ef /dev/null ] && echo null");
  EXPECT_EQ(r.output, "null\n");
}

TEST(RunCommand, ChildStartsWithDefaultSigpipeEvenWhenTheAgentIgnoresIt) {
  struct sigaction old {};
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ign, &old);
  // A shell that inherited SIGPIPE ignored survives sending it to itself; with the default
  // disposition it dies before the echo.
  const CommandResult r = run_shell("kill -PIPE $$; echo survived");
  ::sigaction(SIGPIPE, &old, nullptr);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, -1) << r.output;
  EXPECT_EQ(r.output, "");
}

TEST(RunCommand, WithoutCaptureWaitsAndLeavesOutputEmpty) {
  const CommandResult r = run_command({"true"}, /*capture=*/false);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.output.empty());
  expect_no_children();
}

}  // namespace
}  // namespace velmora
