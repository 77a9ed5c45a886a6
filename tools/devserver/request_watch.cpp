#include "request_watch.h"

#include <set>
#include <utility>

namespace velmora::devserver {
namespace {

// A request thread may record progress before the first look lists its connection; such a record
// is kept this long before it counts as left behind by a connection that has closed.
constexpr double kProgressGraceS = 2.0;

}  // namespace

RequestWatch::RequestWatch(RequestDeadlines deadlines, std::function<double()> now)
    : deadlines_(deadlines), now_(std::move(now)) {}

void RequestWatch::headers_read(const std::string& peer, int peer_port, bool body_follows) {
  const double at = now_();
  std::lock_guard lock(mutex_);
  progress_[{peer, peer_port}] = {at, !body_follows};
}

void RequestWatch::body_read(const std::string& peer, int peer_port) {
  const double at = now_();
  std::lock_guard lock(mutex_);
  auto& p = progress_[{peer, peer_port}];
  if (p.headers_at == 0) p.headers_at = at;
  p.body_done = true;
}

std::vector<RequestWatch::Overdue> RequestWatch::overdue(const std::vector<OpenConnection>& open) {
  const double now = now_();
  std::vector<Overdue> out;
  std::map<Key, Seen> still_open;
  std::set<Peer> open_peers;
  std::lock_guard lock(mutex_);
  for (const auto& c : open) {
    const Key key{c.fd, c.peer, c.peer_port};
    const auto known = seen_.find(key);
    Seen seen = known != seen_.end() ? known->second : Seen{now, false};
    const auto p = progress_.find({c.peer, c.peer_port});
    const char* missed = nullptr;
    if (p == progress_.end()) {
      if (now - seen.since > deadlines_.headers_s) missed = "headers";
    } else if (!p->second.body_done && now - p->second.headers_at > deadlines_.body_s) {
      missed = "body";
    }
    if (missed != nullptr && !seen.cut) {
      seen.cut = true;
      out.push_back({c, missed});
    }
    still_open.emplace(key, seen);
    open_peers.emplace(c.peer, c.peer_port);
  }
  seen_ = std::move(still_open);
  std::erase_if(progress_, [&](const auto& entry) {
    return !open_peers.contains(entry.first) && now - entry.second.headers_at > kProgressGraceS;
  });
  return out;
}

}  // namespace velmora::devserver
