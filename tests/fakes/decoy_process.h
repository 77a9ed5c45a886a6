#pragma once
// A harmless program (a copy of sleep) running under a tool's name from a private folder, for
// tests that need such a process in the live process table.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

extern char** environ;

namespace velmora::testing {

class DecoyProcess {
 public:
  explicit DecoyProcess(const std::string& name) {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-decoy-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) return;
    dir_ = templ;
    path_ = (dir_ / name).string();
    std::error_code ec;
    std::filesystem::copy_file("/bin/sleep", path_, ec);
    if (ec) return;
    ::chmod(path_.c_str(), 0700);
    std::string arg0 = name;
    std::string seconds = "120";
    char* argv[] = {arg0.data(), seconds.data(), nullptr};
    // Away from the test's output: should the test die, a child holding it would keep ctest
    // waiting for the end of that output until the child's own end.
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    for (const int fd : {0, 1, 2}) {
      posix_spawn_file_actions_addopen(&io, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    if (::posix_spawn(&pid_, path_.c_str(), &io, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&io);
  }
  ~DecoyProcess() {
    end();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  DecoyProcess(const DecoyProcess&) = delete;
  DecoyProcess& operator=(const DecoyProcess&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& path() const { return path_; }

  // Killed and reaped, so it leaves the process table at once.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::filesystem::path dir_;
  std::string path_;
  pid_t pid_ = -1;
};

}  // namespace velmora::testing
