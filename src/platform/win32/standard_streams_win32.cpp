// Windows has no SIGPIPE: a write to a pipe whose reader has gone fails, and the C runtime reports
// EPIPE. Text mode would put "\r" before every "\n" of the output and read "\r\n" as "\n".
#include <windows.h>
// windows.h first.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/standard_streams.h"

namespace velmora {

void prepare_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// The C runtime does not always map the pipe's end to EPIPE; the system's last error still says
// it: ERROR_NO_DATA (the pipe is being closed) or ERROR_BROKEN_PIPE.
bool standard_output_reader_gone() {
  const DWORD error = GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

}  // namespace velmora
