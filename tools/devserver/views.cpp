#include "views.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "intake.h"

namespace velmora::devserver {
namespace {

constexpr std::size_t kVmHintsShown = 10;

JsonOut parsed_body(const StoredEvent& e) {
  auto json = parse_json_bounded(e.body);
  return json ? std::move(*json) : JsonOut();
}

JsonOut optional_number(const std::optional<double>& v) { return v ? JsonOut(*v) : JsonOut(); }

std::string state_of(const SessionActivity& a, double now) {
  if (!a.last_event && !a.last_end) return "waiting";
  if (a.last_end && (!a.last_event || *a.last_end >= *a.last_event)) return "ended";
  return now - *a.last_event < kQuietAfterS ? "live" : "quiet";
}

JsonOut snapshot_view(const EventStore& store, const std::string& sid) {
  const auto snap = store.latest_of_type(sid, "SNAPSHOT");
  if (!snap) return nullptr;
  const JsonOut body = parsed_body(*snap);
  const auto windows = body.find("windows");
  JsonOut out;
  out["received"] = snap->received;
  out["seq"] = snap->seq ? JsonOut(*snap->seq) : JsonOut();
  // Passed on whatever it holds: the dashboard shows what is not a list of records as text.
  out["windows"] = windows != body.end() ? JsonOut(*windows) : JsonOut::array();
  return out;
}

JsonOut vm_view(const EventStore& store, const std::string& sid) {
  auto hits = store.events_of_type(sid, {"ENVIRONMENT_VM_DETECTED"});
  JsonOut out = JsonOut::array();
  const std::size_t first = hits.size() > kVmHintsShown ? hits.size() - kVmHintsShown : 0;
  for (std::size_t i = first; i < hits.size(); ++i) {
    const JsonOut body = parsed_body(hits[i]);
    const auto hint = body.find("hint");
    out.push_back(
        {{"received", hits[i].received},
         {"hint", hint != body.end() && hint->is_string() ? hint->get<std::string>() : ""}});
  }
  return out;
}

JsonOut tools_view(const EventStore& store, const std::string& sid) {
  JsonOut out = JsonOut::array();
  for (const auto& t :
       tool_findings(store.events_of_type(sid, {"REMOTE_CLIENT_HIT", "REMOTE_CLIENT_GONE"}))) {
    out.push_back({{"pid", t.pid},
                   {"exe", t.exe},
                   {"reason", t.reason},
                   {"running", t.running},
                   {"since", t.since}});
  }
  return out;
}

JsonOut tool_rows_view(const EventStore& store, const std::string& sid) {
  JsonOut out = JsonOut::array();
  for (const auto& t :
       tool_rows(store.events_of_type(sid, {"REMOTE_CLIENT_HIT", "REMOTE_CLIENT_GONE"}))) {
    out.push_back({{"reason", t.reason},
                   {"exe", t.exe},
                   {"running", t.running},
                   {"times", t.times},
                   {"running_since", t.running.empty() ? JsonOut() : JsonOut(t.running_since)},
                   {"gone_at", t.gone_at > 0 ? JsonOut(t.gone_at) : JsonOut()}});
  }
  return out;
}

const char* mark_kind(const std::string& type) {
  if (type == "SNAPSHOT") return "snapshot";
  if (type == "HEARTBEAT") return "heartbeat";
  if (type == "NEW" || type == "REMOTE_CLIENT_HIT" || type == "ENVIRONMENT_VM_DETECTED") {
    return "finding";
  }
  if (type == "GONE" || type == "REMOTE_CLIENT_GONE") return "cleared";
  return "extension";
}

std::map<std::int64_t, SeqMark> seq_marks_by_id(const EventStore& store, const std::string& sid) {
  const auto rows = store.seqs(sid);
  std::vector<std::int64_t> seqs;
  seqs.reserve(rows.size());
  for (const auto& [id, seq] : rows) seqs.push_back(seq);
  const auto marks = mark_seq_gaps(seqs);
  std::map<std::int64_t, SeqMark> out;
  for (std::size_t i = 0; i < rows.size(); ++i) out[rows[i].first] = marks[i];
  return out;
}

std::string text_member(const JsonOut& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<SeqMark> mark_seq_gaps(const std::vector<std::int64_t>& seqs) {
  std::vector<SeqMark> out(seqs.size());
  for (std::size_t i = 1; i < seqs.size(); ++i) {
    const std::int64_t prev = seqs[i - 1];
    if (seqs[i] <= prev) {
      out[i].not_increasing = true;
    } else {
      // Both are stored 64-bit integers, so the difference of a larger and a smaller one can
      // still overflow; saturate instead.
      const auto diff = static_cast<std::uint64_t>(seqs[i]) - static_cast<std::uint64_t>(prev);
      out[i].missing = diff - 1 > static_cast<std::uint64_t>(INT64_MAX)
                           ? INT64_MAX
                           : static_cast<std::int64_t>(diff - 1);
    }
  }
  return out;
}

std::vector<ToolFinding> tool_findings(const std::vector<StoredEvent>& hits_and_gones) {
  std::vector<ToolFinding> out;
  std::map<std::tuple<std::int64_t, std::string>, std::size_t> index;  // (pid, reason) -> out
  for (const auto& e : hits_and_gones) {
    const JsonOut body = parsed_body(e);
    const auto pid = body.find("pid");
    if (pid == body.end() || !pid->is_number_integer()) continue;
    ToolFinding t{pid->get<std::int64_t>(), text_member(body, "exe"), text_member(body, "reason"),
                  e.type == "REMOTE_CLIENT_HIT", e.received};
    const auto [it, fresh] = index.emplace(std::make_tuple(t.pid, t.reason), out.size());
    if (fresh) {
      out.push_back(std::move(t));
    } else {
      out[it->second] = std::move(t);
    }
  }
  return out;
}

namespace {

// One tool's history as the events tell it; `since` holds when each running pid was reported.
struct ToolHistory {
  ToolRow row;
  std::map<std::int64_t, double> since;

  void apply(const StoredEvent& e, std::int64_t pid, const JsonOut& body) {
    auto& running = row.running;
    const auto at = std::find(running.begin(), running.end(), pid);
    if (e.type == "REMOTE_CLIENT_HIT") {
      row.exe = text_member(body, "exe");
      if (at != running.end()) return;  // told twice: still one run
      running.push_back(pid);
      since[pid] = e.received;
      ++row.times;
    } else {
      if (at == running.end()) return;
      running.erase(at);
      since.erase(pid);
      row.gone_at = e.received;
    }
    row.last_change = e.received;
  }

  ToolRow finished() const {
    ToolRow out = row;
    for (const auto& [pid, t] : since) {
      if (out.running_since == 0 || t < out.running_since) out.running_since = t;
    }
    return out;
  }
};

}  // namespace

std::vector<ToolRow> tool_rows(const std::vector<StoredEvent>& hits_and_gones) {
  std::vector<ToolHistory> tools;
  std::map<std::string, std::size_t> index;  // reason -> tools
  for (const auto& e : hits_and_gones) {
    const JsonOut body = parsed_body(e);
    const auto pid = body.find("pid");
    if (pid == body.end() || !pid->is_number_integer()) continue;
    const std::string reason = text_member(body, "reason");
    const auto [it, fresh] = index.emplace(reason, tools.size());
    if (fresh) {
      tools.emplace_back();
      tools.back().row.reason = reason;
    }
    tools[it->second].apply(e, pid->get<std::int64_t>(), body);
  }
  std::vector<ToolRow> rows;
  rows.reserve(tools.size());
  for (const auto& t : tools) rows.push_back(t.finished());
  std::stable_sort(rows.begin(), rows.end(), [](const ToolRow& a, const ToolRow& b) {
    if (a.running.empty() != b.running.empty()) return !a.running.empty();
    if (!a.running.empty()) return a.running_since < b.running_since;
    return a.gone_at > b.gone_at;
  });
  return rows;
}

JsonOut timeline(const EventStore& store, const std::string& sid, double now) {
  const auto events = store.outline(sid, kTimelineEvents);
  const auto ends = store.ends(sid);
  JsonOut marks = JsonOut::array();
  JsonOut gaps = JsonOut::array();
  JsonOut restarts = JsonOut::array();
  JsonOut missing = JsonOut::array();
  JsonOut snapshot_gaps = JsonOut::array();
  std::optional<double> previous;
  std::optional<double> previous_snapshot;
  std::optional<std::int64_t> last_seq;
  for (const auto& e : events) {
    marks.push_back({{"t", e.received}, {"type", e.type}, {"kind", mark_kind(e.type)}});
    if (previous && e.received - *previous > kQuietAfterS) {
      gaps.push_back({{"from", *previous}, {"to", e.received}});
    }
    previous = e.received;
    if (e.type == "SNAPSHOT") {
      if (previous_snapshot && e.received - *previous_snapshot > kSnapshotGapS) {
        snapshot_gaps.push_back({{"from", *previous_snapshot}, {"to", e.received}});
      }
      previous_snapshot = e.received;
    }
    if (!e.seq) continue;
    if (last_seq) {
      const SeqMark mark = mark_seq_gaps({*last_seq, *e.seq})[1];
      if (mark.not_increasing) {
        restarts.push_back({{"t", e.received}, {"seq", *e.seq}, {"after", *last_seq}});
      } else if (mark.missing > 0) {
        missing.push_back({{"t", e.received}, {"count", mark.missing}});
      }
    }
    last_seq = e.seq;
  }
  JsonOut end_marks = JsonOut::array();
  double last_end = 0;
  for (const auto& end : ends) {
    end_marks.push_back(end.received);
    last_end = std::max(last_end, end.received);
  }
  // The silence since the last event is a gap too, unless the session ended after it.
  if (previous && last_end < *previous && now - *previous > kQuietAfterS) {
    gaps.push_back({{"from", *previous}, {"to", now}});
  }
  double start = now;
  if (!events.empty()) start = events.front().received;
  if (!ends.empty()) start = std::min(start, ends.front().received);
  return {{"sid", sid},
          {"start", start},
          {"now", now},
          {"marks", marks},
          {"ends", end_marks},
          {"gaps", gaps},
          {"restarts", restarts},
          {"missing", missing},
          {"snapshot_gaps", snapshot_gaps},
          {"shown", events.size()}};
}

JsonOut session_summary(const EventStore& store, const std::string& sid, bool configured,
                        double now) {
  const SessionActivity a = store.activity(sid);
  std::int64_t missing = 0;
  for (const auto& [id, mark] : seq_marks_by_id(store, sid)) missing += mark.missing;
  JsonOut out;
  out["sid"] = sid;
  out["configured"] = configured;
  out["state"] = state_of(a, now);
  out["events"] = a.events;
  out["last_event"] = optional_number(a.last_event);
  out["since_last_s"] = a.last_event ? JsonOut(now - *a.last_event) : JsonOut();
  out["last_end"] = optional_number(a.last_end);
  out["missing_seq"] = missing;
  out["snapshot"] = snapshot_view(store, sid);
  out["vm"] = vm_view(store, sid);
  out["tools"] = tools_view(store, sid);
  out["tool_rows"] = tool_rows_view(store, sid);
  return out;
}

JsonOut event_log(const EventStore& store, const std::string& sid, std::size_t limit) {
  const auto marks = seq_marks_by_id(store, sid);
  JsonOut events = JsonOut::array();
  for (const auto& e : store.events(sid, limit)) {
    const auto mark = marks.find(e.id);
    events.push_back({{"id", e.id},
                      {"received", e.received},
                      {"form", form_name(e.form)},
                      {"type", e.type},
                      {"seq", e.seq ? JsonOut(*e.seq) : JsonOut()},
                      {"ts", optional_number(e.ts)},
                      {"missing_before", mark == marks.end() ? 0 : mark->second.missing},
                      {"not_increasing", mark != marks.end() && mark->second.not_increasing},
                      {"event", parsed_body(e)},
                      {"raw", e.body}});
  }
  JsonOut ends = JsonOut::array();
  for (const auto& end : store.ends(sid)) {
    ends.push_back({{"id", end.id}, {"received", end.received}, {"form", form_name(end.form)}});
  }
  return {{"sid", sid}, {"events", std::move(events)}, {"ends", std::move(ends)}};
}

}  // namespace velmora::devserver
