#include "views.h"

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
