#pragma once
// Whole deadlines for reading a request, and the threads that serve connections.
//
// cpp-httplib limits each single wait for data, never the whole read: a client that sends one
// header byte just inside every wait holds its thread for as long as it likes, and enough of them
// hold every thread. RequestWatch remembers when each connection was first seen and when its
// headers and its body were complete, and names the connections that missed a deadline so the
// server can cut them.
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "connection.h"

namespace velmora::devserver {

struct RequestDeadlines {
  double headers_s = 5.0;  // from the connection's arrival to the end of its headers
  double body_s = 5.0;     // from the end of the headers to the end of the body
};

class RequestWatch {
 public:
  // `now`: seconds on a steady clock.
  RequestWatch(RequestDeadlines deadlines, std::function<double()> now);

  // Called on the thread that reads the request: the headers are complete, and whether a body
  // follows them; then the body is complete.
  void headers_read(const std::string& peer, int peer_port, bool body_follows);
  void body_read(const std::string& peer, int peer_port);

  // What missed its deadline.
  struct Overdue {
    OpenConnection connection;
    const char* what;  // "headers" or "body"
  };
  // One look at the connections open now: the ones to cut (each named once). A connection first
  // seen in this call counts as arriving now.
  std::vector<Overdue> overdue(const std::vector<OpenConnection>& open);

 private:
  using Peer = std::tuple<std::string, int>;
  using Key = std::tuple<int, std::string, int>;  // fd, peer, peer port
  struct Progress {
    double headers_at = 0;
    bool body_done = false;
  };
  struct Seen {
    double since = 0;
    bool cut = false;
  };

  RequestDeadlines deadlines_;
  std::function<double()> now_;
  std::mutex mutex_;
  std::map<Peer, Progress> progress_;  // written by request threads
  std::map<Key, Seen> seen_;           // only overdue() touches it
};

}  // namespace velmora::devserver
