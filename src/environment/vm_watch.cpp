// The environment watch loop: one pass per pause (2 s by default) reports a detected guest once per
// run of detecting passes, and every matched tool process once when it appears and once when it is
// gone. A report that was not delivered waits and is posted again in later passes.
#include "environment/vm_watch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include <unistd.h>

#include "environment/signatures.h"
#include "environment/text.h"
#include "platform/entitlements.h"
#include "platform/remote_session.h"
#include "reporting/events.h"

namespace velmora {
namespace {

constexpr double kSliceSec = 0.1;

// Past this many waiting findings the outbox drops its oldest extension finding: a candidate who
// blocks the network while the media or display facts keep changing must not grow the agent
// without bound.
constexpr std::size_t kMaxPending = 256;

using ProcKey = std::pair<std::int64_t, std::string>;  // (pid, label)
// What a tool hit and its departure have in common: (pid, exe, reason).
using ToolId = std::tuple<std::int64_t, std::string, std::string>;

struct WatchContext {
  const std::string& sid;
  const std::string& token;
  const EnvWatchDeps& deps;
  std::string base;

  PostResult post(const Json& event) const { return deps.post(base, sid, token, event); }
  double now() const { return deps.clock.wall(); }
  double monotonic() const { return deps.clock.monotonic(); }
};

// Whether the outbox may drop a finding to stay within its bound.
enum class Kind {
  specified,  // a guest, a tool hit or a departure: never dropped
  extension,  // an event beyond the seven (media, displays): the oldest goes first
};

// Reports not delivered yet, oldest first. They go out in order and a pass stops at the first
// failure: the service is then evidently out of reach, and each failed post can take the
// time-outs of every server. In order, a departure never overtakes its hit, so the departure of
// a hit that was never delivered is never posted. In the normal case every report is posted once,
// when it is made.
//
// Past kMaxPending waiting findings the oldest extension finding is dropped, and once the box has
// been emptied again the service hears how many were dropped ("OUTBOX_DROPPED"). A guest or tool
// finding is never dropped, even past the bound: there is one guest report per run of detecting
// passes and one hit and one departure per tool process, so the box grows beyond the bound only
// with the tool processes that appear during an outage, a few hundred bytes each.
//
// The session's beats always hold since when the oldest undelivered finding has waited, a
// finding in its first delivery included, so that the monitor loop, which keeps the pill from
// "Live" while a finding waits too long, never reads a wait that is over or misses one that has
// begun, however long a pass or a delivery takes.
//
// A finding the service refused for good (PostResult::rejected: it judged the event itself, so
// the same bytes would be refused again) is set aside instead of retried: it leaves the box and
// the next finding goes on at once, rather than the one refusal holding back every later finding
// for the rest of the session. The departure of a tool hit set aside is set aside with it, unsent,
// as the service never heard of the hit. `diagnose` hears of each finding set aside, and with the
// extension events on the service hears how many, with the dropped ones ("OUTBOX_DROPPED").
class Outbox {
 public:
  explicit Outbox(SessionBeats& beats) : beats_(beats) {}

  // Posted now when nothing older waits, else queued behind the rest.
  void send(const WatchContext& ctx, Json event, Kind kind) {
    const double made = ctx.monotonic();
    if (pending_.empty()) {
      beats_.pending_since(made);
      const bool settled = settle(ctx, event);
      beats_.pending_since(std::nullopt);
      if (settled) return;
    }
    pending_.push_back({std::move(event), made, kind});
    if (pending_.size() > kMaxPending) {
      const auto oldest = std::ranges::find(pending_, Kind::extension, &Waiting::kind);
      if (oldest != pending_.end()) {
        pending_.erase(oldest);
        ++dropped_;
      }
    }
    publish();
  }

  // The step at the start of a pass: what earlier passes could not deliver, oldest first, until
  // a post fails; then, once nothing waits, how many findings were dropped or set aside meanwhile.
  void deliver_pending(const WatchContext& ctx) {
    while (!pending_.empty() && settle(ctx, pending_.front().event)) {
      pending_.pop_front();
      publish();
    }
    if (!pending_.empty() || (dropped_ == 0 && refused_ == 0) || !ctx.deps.extension_events) {
      return;
    }
    Json members = {{"dropped", dropped_}, {"refused", refused_}};
    const PostResult told =
        ctx.post(make_extension_event(kOutboxDroppedEvent, ctx.now(), std::move(members)));
    // A service that refuses the report for good would refuse it again.
    if (told.delivered || told.rejected) {
      dropped_ = 0;
      refused_ = 0;
    }
  }

 private:
  void publish() {
    beats_.pending_since(pending_.empty() ? std::nullopt
                                          : std::optional<double>(pending_.front().since));
  }

  struct Waiting {
    Json event;
    double since;
    Kind kind;
  };

  // Posts one finding. True when the box is done with it: delivered, refused for good and set
  // aside, or the departure of a hit set aside, which is never posted.
  bool settle(const WatchContext& ctx, const Json& event) {
    if (event.at("type") == kRemoteClientGoneType && refused_hits_.erase(tool_id(event)) > 0)
      return true;
    const PostResult result = ctx.post(event);
    if (result.rejected) set_aside(ctx, event);
    return result.delivered || result.rejected;
  }

  void set_aside(const WatchContext& ctx, const Json& event) {
    ++refused_;
    ++refused_in_session_;
    if (event.at("type") == kRemoteClientHitType) refused_hits_.insert(tool_id(event));
    tell(ctx.deps.diagnose, "finding set aside: the service refused ",
         event.at("type").get_ref<const std::string&>(), " for good (",
         std::to_string(refused_in_session_), " in this session)");
  }

  static ToolId tool_id(const Json& event) {
    return {event.at("pid").get<std::int64_t>(), event.at("exe").get<std::string>(),
            event.at("reason").get<std::string>()};
  }

  SessionBeats& beats_;
  std::deque<Waiting> pending_;
  std::uint64_t dropped_ = 0;  // extension findings dropped since the service last heard of it
  std::uint64_t refused_ = 0;  // findings set aside since the service last heard of it
  std::uint64_t refused_in_session_ = 0;
  std::set<ToolId> refused_hits_;  // hits set aside whose departure has not come yet
};

struct WatchState {
  WatchState(const EnvWatchDeps& deps, SessionBeats& beats)
      : guest(deps.shell, deps.hypervisor, deps.machine),
        outbox(beats),
        identities(deps.code_signature, user_home_directory(), deps.entitlements) {}
  // Each guest source answers once per session; the hypervisor flag is read every pass.
  SessionGuestProbe guest;
  bool last_guest = false;
  std::set<ProcKey> last_proc_keys;
  std::map<ProcKey, Json> hit_cache;  // the hit event of each running tool
  Outbox outbox;
  // Signatures read once per running process, so a steady pass reads none.
  IdentityCache identities;
  MediaWatchState media;
  DisplayWatch displays;
};

bool report_guest(const WatchContext& ctx, WatchState& state) {
  const auto [detected, evidence] = state.guest.probe();
  if (detected && !state.last_guest) {
    std::string hint;
    for (const std::string& item : evidence) hint += (hint.empty() ? "" : ";") + item;
    state.outbox.send(ctx, make_vm_detected(ctx.now(), hint), Kind::specified);
  }
  return detected;
}

std::vector<ToolHit> current_hits(const WatchContext& ctx, WatchState& state) {
  const std::vector<ProcessEntry> procs = ctx.deps.list_processes();
  const IdentityLookup identity = ctx.deps.code_signature || ctx.deps.entitlements
                                      ? state.identities.as_lookup()
                                      : IdentityLookup();
  std::vector<ToolHit> hits = _detect_vm_host_tools(procs, identity);
  std::vector<ToolHit> remote = _detect_remote_tools(procs, identity);
  hits.insert(hits.end(), std::make_move_iterator(remote.begin()),
              std::make_move_iterator(remote.end()));
  // Someone drives this desktop from elsewhere: reported, and gone again, like a tool process.
  if (ctx.deps.remote_session && ctx.deps.remote_session()) {
    hits.push_back({std::string(kRemoteSessionLabel), ctx.deps.own_pid, ""});
  }
  state.identities.forget_gone(procs);
  return hits;
}

// A key is new against the previous pass only, so the same key twice in one pass posts twice
// and the cache keeps the later event.
std::set<ProcKey> report_new_hits(const WatchContext& ctx, WatchState& state,
                                  const std::vector<ToolHit>& hits) {
  std::set<ProcKey> cur;
  for (const ToolHit& hit : hits) {
    ProcKey key{hit.pid, hit.label};
    cur.insert(key);
    if (state.last_proc_keys.contains(key)) continue;
    Json event =
        make_remote_hit(ctx.now(), hit.pid, display_name_from_exe(hit.exe, hit.label), hit.label);
    state.outbox.send(ctx, event, Kind::specified);
    state.hit_cache.insert_or_assign(std::move(key), std::move(event));
  }
  return cur;
}

void report_departures(const WatchContext& ctx, WatchState& state, const std::set<ProcKey>& cur) {
  for (const ProcKey& key : state.last_proc_keys) {
    if (cur.contains(key)) continue;
    auto cached = state.hit_cache.find(key);
    if (cached == state.hit_cache.end()) continue;
    // Behind its hit in the outbox.
    state.outbox.send(ctx, make_remote_gone(ctx.now(), cached->second), Kind::specified);
    state.hit_cache.erase(cached);
  }
}

// Extension events only: with the setting off nothing is read and nothing is sent.
void report_media(const WatchContext& ctx, WatchState& state) {
  if (!ctx.deps.extension_events || !ctx.deps.read_media) return;
  const MediaSnapshot snapshot = ctx.deps.read_media();
  // Through the outbox like the findings: a stop never overtakes its start.
  for (Json& event : media_events(state.media, snapshot, ctx.now())) {
    state.outbox.send(ctx, std::move(event), Kind::extension);
  }
}

// An extension event: one at the start of the session and one per settled change of the display
// list. The slow report is read only for a list that goes out, and only when a display needs it.
void report_displays(const WatchContext& ctx, WatchState& state) {
  if (!ctx.deps.extension_events || !ctx.deps.list_displays) return;
  const std::optional<std::vector<RawDisplay>> list = ctx.deps.list_displays();
  if (!list) return;  // a failed query is no change
  const auto settled = state.displays.observe(ctx.deps.clock.monotonic(), *list);
  if (!settled) return;
  const std::vector<DisplayReportEntry> report = ctx.deps.display_report && needs_report(*settled)
                                                     ? ctx.deps.display_report()
                                                     : std::vector<DisplayReportEntry>{};
  // Through the outbox like the findings: a list lost to a failed delivery goes out later.
  state.outbox.send(
      ctx, make_extension_event(kDisplaysEvent, ctx.now(), displays_members(*settled, report)),
      Kind::extension);
}

// With the extension events on, the service hears when the monitor loop stops finishing its
// passes and when it finishes one again: that loop cannot say so itself.
struct MonitorWatch {
  bool stalled_now = false;
  double stalled_since = 0.0;
};

void watch_monitor(const WatchContext& ctx, const SessionBeats& beats, MonitorWatch& watch) {
  if (!ctx.deps.extension_events) return;
  const double now = ctx.monotonic();
  const std::optional<double> beat = beats.monitor_pass();
  const bool now_stalled = stalled(beat, now, MONITOR_STALL_SEC);
  if (now_stalled == watch.stalled_now) return;
  watch.stalled_now = now_stalled;
  Json members = {{"watch", "windows"}};
  if (!now_stalled) members["stalled_sec"] = now - watch.stalled_since;
  watch.stalled_since = beat.value_or(now);
  ctx.post(make_extension_event(now_stalled ? kWatchStalledEvent : kWatchRecoveredEvent, ctx.now(),
                                std::move(members)));
}

void run_pass(const WatchContext& ctx, WatchState& state) {
  state.outbox.deliver_pending(ctx);
  const bool guest = report_guest(ctx, state);
  const std::vector<ToolHit> hits = current_hits(ctx, state);
  std::set<ProcKey> cur = report_new_hits(ctx, state, hits);
  report_departures(ctx, state, cur);
  report_media(ctx, state);
  state.last_proc_keys = std::move(cur);
  state.last_guest = guest;
  report_displays(ctx, state);
}

// Slices of 0.1 s; the last one is whole, so the pause is never shorter than asked for.
int pause_slices(double pause_sec) {
  return std::max(1, static_cast<int>(std::ceil(pause_sec / kSliceSec - 1e-9)));
}

// Up to the pass pause; a stop is seen within one slice, or at once with the real clock.
void pause(const StopEvent& stop, const Clock& clock, double pause_sec) {
  pause_in_slices(stop, clock, pause_slices(pause_sec), kSliceSec);
}

}  // namespace

EnvWatchDeps default_env_watch_deps() {
  EnvWatchDeps d;
  d.list_processes = _list_processes;
  d.shell = system_tool_runner();
  d.hypervisor = read_hypervisor_facts;
  d.machine = read_machine_identity;
  d.code_signature = read_code_signature;
  d.entitlements = read_true_entitlements;
  d.remote_session = is_remote_session;
  d.own_pid = static_cast<std::int64_t>(::getpid());
  d.read_media = read_media_snapshot;
  d.list_displays = list_displays;
  d.display_report = read_display_report;
  d.clock = real_clock();
  d.server_base = SERVER_BASE();
  d.servers = ALLOWED_SERVERS();
  return d;
}

void vm_watch_loop(const std::string& sid, const std::string& token, StopEventPtr stop_event,
                   EnvWatchDeps deps) {
  // The loop holds its own reference to the signal for as long as it runs, like the monitor loop.
  const StopEventPtr stop = std::move(stop_event);
  // This thread has no one to tell: any failure ends it quietly.
  try {
    if (!stop) return;
    if (!deps.post) deps.post = default_post(deps.servers, deps.diagnose);
    WatchContext ctx{sid, token, deps, _resolve_server(deps.server_base, deps.servers)};
    SessionBeats& beats = stop->beats();
    WatchState state(deps, beats);
    MonitorWatch monitor;
    beats.environment_pass(ctx.monotonic());
    while (!stop->is_set()) {
      run_pass(ctx, state);
      watch_monitor(ctx, beats, monitor);
      beats.environment_pass(ctx.monotonic());
      pause(*stop, deps.clock, deps.pass_pause_sec);
    }
  } catch (...) {
    report_failure(deps.diagnose, "environment pass failed: ");
  }
}

}  // namespace velmora
