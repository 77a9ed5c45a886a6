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

// One row per tool (per signature label) for the dashboard: its history folded into a count.
struct ToolRow {
  std::string reason;
  std::string exe;                    // of its latest report
  std::vector<std::int64_t> running;  // pids running now, in the order they were reported
  std::int64_t times = 0;             // how many times it was reported running
  double running_since = 0;           // received time of the oldest hit still running
  double gone_at = 0;                 // received time of its latest departure
  double last_change = 0;
};
// Running tools first (the longest running first), then the others, the latest gone first.
std::vector<ToolRow> tool_rows(const std::vector<StoredEvent>& hits_and_gones);

// A session goes quiet after this long without an event; the agent's heartbeat comes every 15 s.
inline constexpr double kQuietAfterS = 20.0;

JsonOut session_summary(const EventStore& store, const std::string& sid, bool configured,
                        double now);
// The newest `limit` events (all when 0) with their seq marks, each as parsed JSON ("event") and
// as the text that arrived ("raw"), and the ends of the session.
JsonOut event_log(const EventStore& store, const std::string& sid, std::size_t limit);

// Snapshots come every 5 to 6 s; further apart than this, at least one is missing.
inline constexpr double kSnapshotGapS = 12.0;
// At most this many of the newest events are drawn on a session's timeline.
inline constexpr std::size_t kTimelineEvents = 20000;
// The session's time line: each event as a mark of its kind, the silences longer than
// kQuietAfterS (up to `now` while the session has not ended), snapshots further apart than
// kSnapshotGapS, and where seq restarted or skipped.
JsonOut timeline(const EventStore& store, const std::string& sid, double now);

}  // namespace velmora::devserver
