#pragma once
// Whether some other program already serves on the address the server is about to take.
#include <string>

namespace velmora::devserver {

// True when a TCP connection to HOST:PORT is accepted (a wildcard host is tried on the loopback
// address). A host that does not resolve, or a connection refused or unanswered within a second,
// counts as free.
bool someone_listens(const std::string& host, int port);

// Why a server on this machine could not listen on HOST at all, whatever the port: "" when it can;
// otherwise, for the user, "8.8.8.8 is not an address of this machine" or "cannot resolve NAME".
std::string listen_address_problem(const std::string& host);

}  // namespace velmora::devserver
