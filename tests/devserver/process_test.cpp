// velmora-devserver as a developer runs it: a process of its own, stopped with a signal, its
// default database in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace velmora::devserver {
namespace {

using testing::TempDir;
using namespace std::chrono_literals;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts the server with its output in `log` and TMPDIR set to `tmp`.
pid_t spawn_server(const std::vector<std::string>& args, const std::string& tmp,
                   const std::string& log) {
  std::vector<std::string> env_text{"TMPDIR=" + tmp};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("TMPDIR=", 0) != 0) env_text.emplace_back(*e);
  }
  std::vector<std::string> argv_text{VELMORA_DEVSERVER};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  const auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
  };
  std::vector<char*> argv = pointers(argv_text);
  std::vector<char*> envp = pointers(env_text);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// The port from "velmora-devserver listening on http://127.0.0.1:PORT/", or 0 when the server
// ended or printed nothing within 30 s.
int wait_for_banner(pid_t pid, const std::string& log) {
  const std::string mark = "listening on http://127.0.0.1:";
  for (int i = 0; i < 3000; ++i) {
    const std::string text = slurp(log);
    if (const auto at = text.find(mark); at != std::string::npos) {
      return std::atoi(text.c_str() + at + mark.size());
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) return 0;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

// The exit status, or -1 when the server was still running after 30 s (then it is killed).
int exit_status(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 3000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

TEST(DevServerProcess, RefusesATakenPortAndLeavesNoTemporaryFolderBehind) {
  const TempDir tmp;
  const std::string tmp_dir = tmp.file("tmp");
  std::filesystem::create_directory(tmp_dir);

  const pid_t first = spawn_server({"--listen", "127.0.0.1:0"}, tmp_dir, tmp.file("first.log"));
  ASSERT_GT(first, 0);
  const int port = wait_for_banner(first, tmp.file("first.log"));
  ASSERT_GT(port, 0) << slurp(tmp.file("first.log"));
  EXPECT_EQ(entries(tmp_dir).size(), 1u);  // the first server's database folder

  const std::string address = "127.0.0.1:" + std::to_string(port);
  const pid_t second = spawn_server({"--listen", address}, tmp_dir, tmp.file("second.log"));
  ASSERT_GT(second, 0);
  EXPECT_EQ(exit_status(second), 1);
  EXPECT_EQ(slurp(tmp.file("second.log")),
            "velmora-devserver: " + address +
                " is already in use by another program (another velmora-devserver?); stop it or "
                "choose another address with --listen\n");
  EXPECT_EQ(entries(tmp_dir).size(), 1u);

  kill(first, SIGTERM);
  EXPECT_EQ(exit_status(first), 0);
  EXPECT_EQ(entries(tmp_dir), std::vector<std::string>{});

  // A database given with --db stays where it is.
  const std::string db = tmp.file("kept.db");
  const pid_t kept =
      spawn_server({"--listen", "127.0.0.1:0", "--db", db}, tmp_dir, tmp.file("kept.log"));
  ASSERT_GT(kept, 0);
  ASSERT_GT(wait_for_banner(kept, tmp.file("kept.log")), 0) << slurp(tmp.file("kept.log"));
  kill(kept, SIGTERM);
  EXPECT_EQ(exit_status(kept), 0);
  EXPECT_TRUE(std::filesystem::exists(db));
}

// What the user reads when the server cannot start: the address named for what it is, and after
// a usage error the command's form with a pointer to --help rather than the whole help.
TEST(DevServerProcess, SaysWhyItCannotStart) {
  const TempDir tmp;
  const std::string tmp_dir = tmp.file("tmp");
  std::filesystem::create_directory(tmp_dir);
  const std::string synopsis =
      "usage: velmora-devserver [--listen HOST:PORT] [--tls CERT KEY] [--db FILE]\n"
      "                         [--session SID --token TOKEN]... [--demo NAME]...\n"
      "                         [--extension-events on|off]\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string output;
  } cases[] = {
      // 192.0.2.1 is a documentation address (RFC 5737), never one of this machine's.
      {{"--listen", "192.0.2.1:5303"},
       1,
       "velmora-devserver: cannot listen on 192.0.2.1:5303: 192.0.2.1 is not an address of this "
       "machine; give --listen an address of this machine (127.0.0.1: reachable from this "
       "machine alone)\n"},
      {{"--bogus"},
       2,
       "velmora-devserver: unknown argument: --bogus\n" + synopsis +
           "velmora-devserver --help says what each option does.\n"},
  };
  for (const auto& c : cases) {
    const pid_t pid = spawn_server(c.args, tmp_dir, tmp.file("out.log"));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_status(pid), c.status) << c.args[0];
    EXPECT_EQ(slurp(tmp.file("out.log")), c.output);
  }
  const pid_t help = spawn_server({"--help"}, tmp_dir, tmp.file("help.log"));
  ASSERT_GT(help, 0);
  EXPECT_EQ(exit_status(help), 0);
  const std::string text = slurp(tmp.file("help.log"));
  EXPECT_TRUE(text.starts_with(synopsis + "\n  --listen HOST:PORT")) << text;
  EXPECT_EQ(entries(tmp_dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmora::devserver
