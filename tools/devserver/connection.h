#pragma once
// Reaching under cpp-httplib to the socket of the request being handled. The library always
// answers once a handler returns; the drop and hang faults need a connection that ends with no
// answer at all, so they act on the socket itself.
#include <string>
#include <vector>

namespace httplib {
struct Request;
}

namespace velmora::devserver {

// The socket of the connection that carries `req`, or -1.
int connection_socket(const httplib::Request& req);
// Ends both directions of the connection; whatever the server writes afterwards goes nowhere.
void cut_connection(int sock);
// Whether the peer has closed its side (so nobody is waiting for an answer any more).
bool peer_hung_up(int sock);

// A connection of this process that a server accepted on one of its ports.
struct OpenConnection {
  int fd = -1;
  std::string peer;  // numeric, as the HTTP server reports Request::remote_addr
  int peer_port = 0;
};
// Every TCP connection of this process whose local port is `local_port` (listeners excluded).
std::vector<OpenConnection> open_connections(int local_port);
// Cuts `c` unless its descriptor now carries another connection (it closed and was reused).
void cut_if_still_open(const OpenConnection& c);
// Raises the listen backlog of this process's listening socket on `local_port` to the system's
// maximum; false when there is no such socket or the call failed.
bool raise_listen_backlog(int local_port);

}  // namespace velmora::devserver
