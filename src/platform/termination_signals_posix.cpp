// Termination signals through a self-pipe: the handler may only do async-signal-safe things, so it
// writes one byte and the main loop does the rest.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/termination_signals.h"

namespace velmora {
namespace {

// Written by the handler only; set before the handler is installed.
volatile sig_atomic_t g_write_fd = -1;

void on_termination_signal(int /*signo*/) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up; dropping this byte loses nothing.
  (void)!::write(g_write_fd, &byte, 1);
  errno = saved;
}

bool set_flags(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  return fl >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0 &&
         ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

int catch_termination_signals() {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  if (!set_flags(fds[0]) || !set_flags(fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  g_write_fd = fds[1];
  struct sigaction sa {};
  sa.sa_handler = on_termination_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  if (::sigaction(SIGTERM, &sa, nullptr) != 0 || ::sigaction(SIGHUP, &sa, nullptr) != 0) {
    return -1;  // the pipe stays open for a handler that may have been installed
  }
  return fds[0];
}

void drain_termination_signals(int fd) {
  std::array<char, 64> buf{};
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
}

}  // namespace velmora
