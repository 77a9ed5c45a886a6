#pragma once
/// @file The environment variables of the agent's own process that would change what its HTTP and
/// TLS libraries put on the wire, and their removal.
#include <span>
#include <string_view>

namespace velmora {

/// The variables libcurl and OpenSSL read when they start or make a request, where the value
/// changes the traffic or gives it away: SSLKEYLOGFILE (the TLS secrets of every connection
/// written to a file of the user's choice, so a relay can read and change the traffic without any
/// certificate), OpenSSL's configuration and module paths (code loaded into the agent, cipher
/// choice), OpenSSL's trust-store paths, libcurl's back-end choice, and its proxy variables.
std::span<const std::string_view> wire_environment_variables();

/// Removes every variable of wire_environment_variables() from this process's environment. Call
/// it at the start of main, before any other thread runs: changing the environment while another
/// thread reads it is not safe.
void scrub_wire_environment();

}  // namespace velmora
