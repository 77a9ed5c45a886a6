#include <poll.h>
#include <unistd.h>

#include <csignal>

#include "platform/standard_streams.h"

namespace velmora {

void prepare_standard_streams() { std::signal(SIGPIPE, SIG_IGN); }

// The write end of a pipe whose reader has gone reports an error condition when polled, whether
// or not the failed write's EPIPE is still in errno.
bool standard_output_reader_gone() {
  pollfd out{STDOUT_FILENO, 0, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

}  // namespace velmora
