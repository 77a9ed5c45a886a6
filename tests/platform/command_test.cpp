#include "platform/command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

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

// Whether process `pid` still runs: gone, or left as a zombie for its new parent to reap, counts
// as ended. Polled for a while: the kernel delivers SIGKILL asynchronously.
bool still_runs(const std::string& pid) {
  for (int i = 0; i < 100; ++i) {
    const std::string stat = run_command({"ps", "-o", "stat=", "-p", pid}).output;
    if (stat.empty() || stat.front() == 'Z') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A stopped or hung command, or one whose output a child it started keeps open, is killed at its
// deadline with everything it started, reaped, and counts as failed whatever it wrote before.
TEST(RunCommand, KillsAndReapsAtTheDeadline) {
  using std::chrono::milliseconds;
  TempFolder folder;
  const std::string pid_file = folder.path() + "/grandchild";
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"stopped", "echo partial; kill -STOP $$"},
      {"hung with its output closed", "exec >&-; sleep 60"},
      {"a child holds the output",
       "(sleep 60; echo late) & echo $! > " + pid_file + "; echo early"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const CommandResult r = run_shell(c.line, milliseconds(300));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.started) << c.what;
    EXPECT_TRUE(r.timed_out) << c.what;
    EXPECT_EQ(r.exit_status, -1) << c.what;
    EXPECT_EQ(r.output, "") << c.what;
    EXPECT_GE(took, milliseconds(300)) << c.what;
    EXPECT_LT(took, milliseconds(300) + COMMAND_REAP_GRACE) << c.what;
    expect_no_children();
  }
  std::string grandchild;
  std::ifstream(pid_file) >> grandchild;
  ASSERT_FALSE(grandchild.empty());
  EXPECT_FALSE(still_runs(grandchild));  // killed with its process group

  // Without capture the deadline holds as well; a quick command is untouched by it.
  EXPECT_TRUE(run_command({"sh", "-c", "kill -STOP $$"}, false, milliseconds(200)).timed_out);
  expect_no_children();
  const CommandResult quick = run_shell("echo fine", milliseconds(2000));
  EXPECT_FALSE(quick.timed_out);
  EXPECT_EQ(quick.output, "fine\n");
}

// The deadline counts from the start: a command that keeps writing never extends it.
TEST(RunCommand, OutputThatNeverEndsIsCutAtTheDeadline) {
  const CommandResult r =
      run_system_tool({"yes"}, {{"yes", "/usr/bin/yes"}}, true, std::chrono::milliseconds(200));
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.output, "");
  expect_no_children();
}

}  // namespace
}  // namespace velmora
