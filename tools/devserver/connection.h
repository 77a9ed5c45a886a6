#pragma once
// Reaching under cpp-httplib to the socket of the request being handled. The library always
// answers once a handler returns; the drop and hang faults need a connection that ends with no
// answer at all, so they act on the socket itself.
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

}  // namespace velmora::devserver
