// Commands on Windows: no shell and no search path, the exit status and output, and the deadline
// that kills the child and whatever it started (a job object), under Wine and on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/command.h"

namespace velmora {
namespace {

std::string self_path() {
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  return std::string(buffer, n);
}

TEST(WindowsCommand, OutputAndExitStatusWithoutTheSearchPath) {
  const CommandResult echo = run_command({"cmd.exe", "/d", "/c", "echo hello"});
  EXPECT_TRUE(echo.started);
  EXPECT_EQ(echo.exit_status, 0);
  EXPECT_EQ(echo.output, "hello\r\n");
  EXPECT_EQ(run_shell("exit 7").exit_status, 7);
  EXPECT_EQ(run_command({self_path(), "--print", "a b\"c"}).output, "a b\"c");

  for (const char* refused : {"..\\cmd.exe", ".\\cmd.exe", "sub/cmd.exe", "no-such-tool"}) {
    EXPECT_FALSE(run_command({refused, "/c", "echo x"}).started) << refused;
  }
  EXPECT_FALSE(run_system_tool({"cmd.exe", "/c", "echo x"}).started) << "not a listed tool";
}

TEST(WindowsCommand, TheDeadlineKillsTheChildAndWhatItStarted) {
  using std::chrono::milliseconds;
  for (const char* mode : {"--sleep", "--leave-sleeper"}) {
    const auto start = std::chrono::steady_clock::now();
    const CommandResult r = run_command({self_path(), mode}, true, milliseconds(700));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.started) << mode;
    EXPECT_TRUE(r.timed_out) << mode;
    EXPECT_EQ(r.exit_status, -1) << mode;
    EXPECT_EQ(r.output, "") << mode << ": what it wrote before counts for nothing";
    EXPECT_LT(took, std::chrono::seconds(5)) << mode;
  }
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--print") {
    std::fputs(argv[2], stdout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--sleep") {
    std::fputs("partial", stdout);
    std::fflush(stdout);
    Sleep(30000);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--leave-sleeper") {
    // A grandchild that keeps the output pipe open after its parent has exited.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string line = std::string("\"") + self + "\" --sleep";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
      return 2;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
