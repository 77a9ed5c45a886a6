#pragma once
/// @file The standard streams of a command-line tool, as each OS needs them set up and read.
namespace velmora {

/// Sets up the standard streams before anything is read or written: a reader that goes away
/// makes writes fail with EPIPE instead of ending the process (POSIX: SIGPIPE ignored), and the
/// bytes written are the bytes given (Windows: binary mode, no "\r" put before each "\n").
void prepare_standard_streams();

/// Whether standard output is a pipe whose reader has gone, when the failed write's errno may no
/// longer tell (POSIX: the write end polls with an error condition). False when it cannot tell.
bool standard_output_reader_gone();

}  // namespace velmora
