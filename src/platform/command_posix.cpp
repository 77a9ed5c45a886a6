// Command running over posix_spawn, shared by Linux and macOS. The OS differences are only in how
// the child is kept from inheriting descriptors that other threads of the agent have open.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/command.h"

// glibc declares it only under _GNU_SOURCE and macOS not at all; POSIX says to declare it.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace velmora {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

std::optional<Pipe> make_cloexec_pipe() {
  int fds[2];
#if defined(__APPLE__)
  // No pipe2 on macOS. The window before FD_CLOEXEC is set only matters to spawns that do not use
  // POSIX_SPAWN_CLOEXEC_DEFAULT; ours all do.
  if (::pipe(fds) != 0) return std::nullopt;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#else
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
#endif
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// RAII holders for the spawn attribute objects, so every early return cleans up.
class SpawnSetup {
 public:
  SpawnSetup() {
    ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    if (ok_ && posix_spawnattr_init(&attr_) != 0) {
      posix_spawn_file_actions_destroy(&actions_);
      ok_ = false;
    }
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (!ok_) return;
    posix_spawnattr_destroy(&attr_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  bool ok_ = false;
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
};

// stdin inherited, stdout to `out_fd` (or inherited when -1), stderr to the null device, and
// nothing else: descriptors that other threads opened without O_CLOEXEC (sockets of HTTP
// libraries, for instance) must not keep living in a child that may run for minutes.
bool describe_child_fds(SpawnSetup& s, int out_fd) {
  posix_spawn_file_actions_t* fa = s.actions();
#if defined(__APPLE__)
  if (posix_spawn_file_actions_addinherit_np(fa, STDIN_FILENO) != 0) return false;
  if (out_fd < 0 && posix_spawn_file_actions_addinherit_np(fa, STDOUT_FILENO) != 0) return false;
#endif
  if (out_fd >= 0 && posix_spawn_file_actions_adddup2(fa, out_fd, STDOUT_FILENO) != 0) return false;
  if (posix_spawn_file_actions_addopen(fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0) {
    return false;
  }
#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 34)
  if (posix_spawn_file_actions_addclosefrom_np(fa, STDERR_FILENO + 1) != 0) return false;
#endif
#endif
  return true;
}

// The agent may ignore SIGPIPE or block signals on its worker threads; a child must start with
// the ordinary dispositions so that shell pipelines end as they normally do.
bool describe_child_signals(SpawnSetup& s) {
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // A process group of its own: at its deadline the child and everything it started are killed
  // together (kill_group).
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
#if defined(__APPLE__)
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
  return posix_spawnattr_setpgroup(s.attr(), 0) == 0 &&
         posix_spawnattr_setsigmask(s.attr(), &none) == 0 &&
         posix_spawnattr_setsigdefault(s.attr(), &defaults) == 0 &&
         posix_spawnattr_setflags(s.attr(), flags) == 0;
}

using Clock = std::chrono::steady_clock;

// Milliseconds from now until `until` for poll(): 0 once it has passed, never above a minute (so
// that the conversion cannot overflow; the caller's loop waits again).
int poll_ms(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60000));
}

enum class ReadEnd { kEndOfOutput, kError, kDeadline };

// Reads the output until its end, a read error, or `until`.
ReadEnd read_until(int fd, std::string& out, Clock::time_point until) {
  constexpr std::size_t kChunk = std::size_t{64} * 1024;
  for (;;) {
    const int wait_ms = poll_ms(until);
    if (wait_ms == 0) return ReadEnd::kDeadline;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready < 0 && errno != EINTR) return ReadEnd::kError;
    if (ready <= 0) continue;
    const std::size_t used = out.size();
    out.resize(used + kChunk);
    const ssize_t n = ::read(fd, out.data() + used, kChunk);
    out.resize(used + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n == 0) return ReadEnd::kEndOfOutput;
    if (n < 0 && errno != EINTR && errno != EAGAIN) return ReadEnd::kError;
  }
}

// Waits for the child's end until `until`, without blocking past it. The exit status when it
// exited normally, -1 when a signal ended it or someone else reaped it (ECHILD); nullopt when it
// was still running at `until`.
std::optional<int> reap_by(pid_t pid, Clock::time_point until) {
  auto nap = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0 && errno != EINTR) return -1;
    const auto now = Clock::now();
    if (now >= until) return std::nullopt;
    std::this_thread::sleep_for(std::min<Clock::duration>(nap, until - now));
    nap = std::min(nap * 2, std::chrono::milliseconds(50));
  }
}

// The child leads a process group of its own (see describe_child_signals), so this ends it and
// whatever it started that still holds its output open. Stopped processes die of SIGKILL too.
// Called only before the child is reaped, so its pid (and group id) cannot have been reused.
void kill_group(pid_t pid) {
  if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
}

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const auto& a : strings) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// What to start: `program` looked up on PATH and given the agent's environment, or an absolute
// path given exactly `env`.
struct Program {
  std::string path;
  bool search_path = true;
  const std::vector<std::string>* env = nullptr;
};

// Reads the output (when captured) and reaps the child, killing it at `until`.
void collect(pid_t pid, Pipe* pipe, Clock::time_point until, CommandResult& result) {
  ReadEnd read = ReadEnd::kEndOfOutput;
  if (pipe) {
    // Our copy of the write end must go, or the read below never sees the end of the output.
    pipe->write_end.reset();
    try {
      read = read_until(pipe->read_end.get(), result.output, until);
    } catch (const std::bad_alloc&) {
      read = ReadEnd::kError;
    }
    pipe->read_end.reset();  // a child still writing now gets EPIPE and ends
  }
  std::optional<int> status;
  if (read != ReadEnd::kDeadline) status = reap_by(pid, until);
  if (!status) {
    result.timed_out = true;
    kill_group(pid);
    reap_by(pid, Clock::now() + COMMAND_REAP_GRACE);
  }
  result.exit_status = (status && read == ReadEnd::kEndOfOutput) ? *status : -1;
  if (result.exit_status == -1) std::string().swap(result.output);
}

CommandResult spawn_and_wait(const Program& program, const std::vector<std::string>& argv,
                             bool capture, std::chrono::milliseconds deadline) {
  CommandResult result;
  if (argv.empty() || program.path.empty()) return result;
  const Clock::time_point until = Clock::now() + deadline;
  std::optional<Pipe> pipe;
  if (capture && !(pipe = make_cloexec_pipe())) return result;
  SpawnSetup setup;
  if (!setup.ok() || !describe_child_fds(setup, pipe ? pipe->write_end.get() : -1) ||
      !describe_child_signals(setup)) {
    return result;
  }
  pid_t pid = 0;
  auto args = c_strings(argv);
  const int spawned = program.search_path
                          ? posix_spawnp(&pid, program.path.c_str(), setup.actions(), setup.attr(),
                                         args.data(), environ)
                          : posix_spawn(&pid, program.path.c_str(), setup.actions(), setup.attr(),
                                        args.data(), c_strings(*program.env).data());
  if (spawned != 0) return result;
  result.started = true;
  collect(pid, pipe ? &*pipe : nullptr, until, result);
  return result;
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, bool capture,
                          std::chrono::milliseconds deadline) {
  try {
    if (argv.empty()) return CommandResult{};
    return spawn_and_wait(Program{argv.front()}, argv, capture, deadline);
  } catch (...) {  // std::bad_alloc before anything was started
    return CommandResult{};
  }
}

CommandResult run_shell(const std::string& command_line, std::chrono::milliseconds deadline) {
  return run_command({"/bin/sh", "-c", command_line}, true, deadline);
}

const ToolPaths& system_tool_paths() {
  static const ToolPaths paths = {{"sysctl", "/usr/sbin/sysctl"},
                                  {"ioreg", "/usr/sbin/ioreg"},
                                  {"system_profiler", "/usr/sbin/system_profiler"},
                                  {"ps", "/bin/ps"},
                                  {"open", "/usr/bin/open"}};
  return paths;
}

const std::vector<std::string>& system_tool_environment() {
  static const std::vector<std::string> env = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LANG=C",
                                               "LC_ALL=C"};
  return env;
}

CommandResult run_system_tool(const std::vector<std::string>& argv, const ToolPaths& tools,
                              bool capture, std::chrono::milliseconds deadline) {
  try {
    if (argv.empty()) return CommandResult{};
    const auto it = tools.find(argv.front());
    // Only an absolute path: a relative one would depend on the working directory.
    if (it == tools.end() || !it->second.starts_with('/')) return CommandResult{};
    return spawn_and_wait(Program{it->second, false, &system_tool_environment()}, argv, capture,
                          deadline);
  } catch (...) {
    return CommandResult{};
  }
}

}  // namespace velmora
