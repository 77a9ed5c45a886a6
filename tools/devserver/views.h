#pragma once
// What the dashboard and the JSON API show about a session, derived from the stored events.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store.h"

namespace velmora::devserver {

using JsonOut = nlohmann::ordered_json;

// How many seq numbers went missing before each seq (in arrival order), and whether it did not
// climb at all (a repeat or a step back).
struct SeqMark {
  std::int64_t missing = 0;
  bool not_increasing = false;
};
std::vector<SeqMark> mark_seq_gaps(const std::vector<std::int64_t>& seqs);

// One virtualisation or remote-access tool, from its REMOTE_CLIENT_HIT / _GONE events.
struct ToolFinding {
  std::int64_t pid = 0;
  std::string exe;
  std::string reason;
  bool running = false;
  double since = 0;  // received time of the latest change
};
std::vector<ToolFinding> tool_findings(const std::vector<StoredEvent>& hits_and_gones);

// A session goes quiet after this long without an event; the agent's heartbeat comes every 15 s.
inline constexpr double kQuietAfterS = 20.0;

JsonOut session_summary(const EventStore& store, const std::string& sid, bool configured,
                        double now);
// The newest `limit` events (all when 0) with their seq marks, each as parsed JSON ("event") and
// as the text that arrived ("raw"), and the ends of the session.
JsonOut event_log(const EventStore& store, const std::string& sid, std::size_t limit);

}  // namespace velmora::devserver
