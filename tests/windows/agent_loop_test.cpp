// The monitor loop in simulated time: a fake clock that advances when the loop sleeps (or when
// a scripted delivery takes time), scripted delivery, end of session and inventory.
#include "windows/agent_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "environment/watch_stall.h"
#include "fakes/owner_recording.h"
#include "fakes/test_server.h"
#include "reporting/encode.h"
#include "reporting/extension_events.h"
#include "windows/inventory.h"
#include "windows/recorded_platform.h"

namespace velmora {
namespace {

constexpr double kWallBase = 1'700'000'000.0;

struct LoopHarness {
  // Integer microseconds keep pass times such as 5.0 s exact.
  std::int64_t mono_us = 0;
  double wall_offset = 0.0;  // added to the wall clock only
  double stop_at = std::numeric_limits<double>::infinity();
  double post_duration = 0.0;

  StopEventPtr stop = std::make_shared<StopEvent>();
  RunState state;
  std::vector<std::string> servers = {"https://one.test/", "https://two.test/",
                                      "https://three.test/", "http://127.0.0.1:5000/"};

  std::function<PostResult(const Json&)> accept = [](const Json&) { return true; };
  std::function<bool(const std::string&)> end_accept = [](const std::string&) { return true; };
  std::function<std::vector<WindowRecord>(int pass)> inventory = [](int) {
    return std::vector<WindowRecord>{};
  };
  std::function<void(const std::string&)> on_status = [](const std::string&) {};
  DiagnosticFn diagnose;                   // empty, as in the agent
  std::function<void(MonitorDeps&)> wire;  // changes the deps last (extension sources, ...)
  bool scripted_end = true;                // false: the loop's own default end of session

  std::vector<Json> posted;           // every event handed to delivery, in order
  std::vector<double> posted_at;      // monotonic time at which each was handed over
  std::vector<std::string> bases;     // the base of each delivery
  std::vector<std::string> statuses;  // "variant text"
  std::vector<std::string> ended;     // servers asked to end the session
  std::vector<double> sleeps;
  int passes = 0;

  double mono() const { return static_cast<double>(mono_us) / 1e6; }
  void advance(double s) {
    mono_us += std::llround(s * 1e6);
    if (mono() >= stop_at) stop->set();
  }

  MonitorDeps deps() {
    MonitorDeps d;
    d.clock.wall = [this] { return kWallBase + wall_offset + mono(); };
    d.clock.monotonic = [this] { return mono(); };
    d.clock.sleep = [this](double s) {
      sleeps.push_back(s);
      advance(s);
    };
    d.post = [this](const std::string& base, const std::string&, const std::string&,
                    const Json& event) {
      posted.push_back(event);
      posted_at.push_back(mono());
      bases.push_back(base);
      advance(post_duration);
      return accept(event);
    };
    if (scripted_end) {
      d.end_session = [this](const std::string& server, const std::string&, const std::string&) {
        ended.push_back(server);
        return end_accept(server);
      };
    }
    d.enum_windows = [this] { return inventory(passes++); };
    // Entry 2 is the base; a test with a one-entry list sets its own base in `wire`.
    d.server_base = servers.size() > 1 ? servers[1] : servers.front();
    d.servers = servers;
    d.diagnose = diagnose;
    if (wire) wire(d);
    return d;
  }

  void run() {
    agent_loop(
        "sid", "tok", stop,
        [this](StatusVariant v, const std::string& t) {
          statuses.push_back(std::string(variant_name(v)) + " " + t);
          on_status(statuses.back());
        },
        state, deps());
  }

  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& e : posted) out.push_back(e.at("type").get<std::string>());
    return out;
  }
  // The events of one type, in order.
  std::vector<Json> of_type(const std::string& type) const {
    std::vector<Json> out;
    for (const auto& e : posted) {
      if (e.at("type") == type) out.push_back(e);
    }
    return out;
  }
  // Monotonic times at which events of one type were handed to delivery.
  std::vector<double> times_of(const std::string& type) const {
    std::vector<double> out;
    for (std::size_t i = 0; i < posted.size(); ++i) {
      if (posted[i].at("type") == type) out.push_back(posted_at[i]);
    }
    return out;
  }
};

WindowRecord rec(std::int64_t pid, const std::string& title,
                 const char* heuristic = HEURISTIC_CURRENT) {
  WindowRecord r;
  r.pid = pid;
  r.title = title;
  r.alpha = 1.0;
  r.heuristic = heuristic;
  return r;
}

bool is_heartbeat(const Json& e) { return e.at("type") == "HEARTBEAT"; }

const std::string kConnecting = "warning Connecting\u2026";
const std::string kInvalid = "danger Invalid session/token";
const std::string kLive = "success Live";
const std::string kDisconnected = "secondary Disconnected";

TEST(AgentLoopHandshake, RetriesWithNewSeqUntilAccepted) {
  LoopHarness h;
  h.post_duration = 2.0;
  int attempts = 0;
  h.accept = [&](const Json& e) { return !is_heartbeat(e) || ++attempts == 4; };
  h.stop_at = 9.0;  // during the first pause
  h.run();

  // Attempts start at 0, 2.3, 4.6 and 6.9 s: each delivery takes 2 s, then a 0.3 s pause.
  ASSERT_GE(h.posted.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h.posted[i].at("type"), "HEARTBEAT");
    EXPECT_EQ(h.posted[i].at("seq"), i + 1);
    EXPECT_DOUBLE_EQ(h.posted[i].at("ts").get<double>(), kWallBase + h.posted_at[i]);
    EXPECT_EQ(h.bases[i], "https://two.test/");
  }
  EXPECT_EQ(h.times_of("HEARTBEAT"), (std::vector<double>{0.0, 2.3, 4.6, 6.9}));
  EXPECT_EQ(std::vector<double>(h.sleeps.begin(), h.sleeps.begin() + 3),
            (std::vector<double>{0.3, 0.3, 0.3}));
  // The handshake ended 8.9 s after the start: the first pass sends a snapshot at once.
  EXPECT_EQ(h.types(), (std::vector<std::string>{"HEARTBEAT", "HEARTBEAT", "HEARTBEAT", "HEARTBEAT",
                                                 "SNAPSHOT"}));
  EXPECT_EQ(h.posted[4].at("seq"), 5);
  EXPECT_EQ(h.statuses, (std::vector<std::string>{kConnecting, kLive, kLive, kDisconnected}));
}

TEST(AgentLoopHandshake, NoAttemptStartsAtOrAfterTheDeadline) {
  LoopHarness h;
  h.post_duration = 0.5;
  h.accept = [](const Json&) { return false; };
  h.run();
  // Attempts every 0.8 s: the one due at exactly 8.0 s is not made.
  EXPECT_EQ(h.posted.size(), 10u);
  EXPECT_EQ(h.posted.back().at("seq"), 10);
  EXPECT_DOUBLE_EQ(h.posted_at.back(), 7.2);
  EXPECT_EQ(h.statuses, (std::vector<std::string>{kConnecting, kInvalid}));
  EXPECT_TRUE(h.ended.empty());
  EXPECT_EQ(h.passes, 0);
  EXPECT_FALSE(h.stop->is_set());
}

// Whom a failed handshake blames: the credentials only when some server answered and refused;
// when no attempt got any HTTP answer, the service could not be reached ("Offline").
TEST(AgentLoopHandshake, BlamesTheTokenOnlyWhenAServerAnswered) {
  const PostResult refused{false, true};
  const PostResult unreachable{false, false};
  struct Case {
    const char* name;
    std::vector<PostResult> attempts;  // the last one repeats
    std::string last_status;
  };
  const std::vector<Case> cases = {
      {"no server ever answers", {unreachable}, "secondary Offline"},
      {"refused every time", {refused}, kInvalid},
      {"refused once, then no answer", {refused, unreachable}, kInvalid},
      {"no answer, then one refusal", {unreachable, unreachable, refused, unreachable}, kInvalid},
      {"a bare false from the caller's post counts as a refusal", {PostResult(false)}, kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopHarness h;
    h.post_duration = 1.0;
    std::size_t n = 0;
    h.accept = [&](const Json&) { return c.attempts[std::min(n++, c.attempts.size() - 1)]; };
    h.run();
    EXPECT_GT(h.posted.size(), 4u);
    EXPECT_EQ(h.statuses, (std::vector<std::string>{kConnecting, c.last_status}));
    EXPECT_TRUE(h.ended.empty());
    EXPECT_EQ(h.passes, 0);
  }
}

TEST(AgentLoopHandshake, StopSignal) {
  {
    SCOPED_TRACE("set before the loop starts: no attempt at all");
    LoopHarness h;
    h.stop->set();
    h.run();
    EXPECT_TRUE(h.posted.empty());
    EXPECT_EQ(h.statuses, (std::vector<std::string>{kConnecting, kInvalid}));
    EXPECT_TRUE(h.ended.empty());
  }
  {
    SCOPED_TRACE("set during a failing attempt: its pause, then invalid, no end of session");
    LoopHarness h;
    h.accept = [&](const Json&) {
      h.stop->set();
      return false;
    };
    h.run();
    EXPECT_EQ(h.posted.size(), 1u);
    EXPECT_EQ(h.sleeps, (std::vector<double>{0.3}));
    EXPECT_EQ(h.statuses, (std::vector<std::string>{kConnecting, kInvalid}));
    EXPECT_TRUE(h.ended.empty());
  }
  {
    SCOPED_TRACE("set during an attempt that succeeds: Live, no pass, end of session");
    LoopHarness h;
    h.accept = [&](const Json&) {
      h.stop->set();
      return true;
    };
    h.run();
    EXPECT_EQ(h.passes, 0);
    EXPECT_EQ(h.statuses, (std::vector<std::string>{kConnecting, kLive, kDisconnected}));
    EXPECT_EQ(h.ended, (std::vector<std::string>{"https://one.test/"}));
  }
}

TEST(AgentLoopMainPhase, NewAndGoneKeyedByPidNewFirst) {
  LoopHarness h;
  const std::vector<std::vector<WindowRecord>> script = {
      {rec(1, "a"), rec(2, "h", HEURISTIC_HISTORIC)},  // historic records are NEW too
      {rec(1, "a changed"), rec(3, "c")},              // a changed record is no event
      {rec(4, "d")},
      {},
  };
  h.inventory = [&](int pass) { return script[static_cast<std::size_t>(pass)]; };
  h.stop_at = 3.5;
  h.run();

  std::vector<std::string> got;
  for (const auto& e : h.posted) {
    if (is_heartbeat(e)) continue;
    got.push_back(e.at("type").get<std::string>() + " " +
                  std::to_string(e.at("window").at("pid").get<int>()) + " " +
                  e.at("window").at("title").get<std::string>());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"NEW 1 a", "NEW 2 h", "NEW 3 c", "GONE 2 h", "NEW 4 d",
                                           "GONE 1 a changed", "GONE 3 c", "GONE 4 d"}));
  for (std::size_t i = 0; i < h.posted.size(); ++i) EXPECT_EQ(h.posted[i].at("seq"), i + 1);
  EXPECT_EQ(h.passes, 4);
  // Each full pause is ten slices of 0.1 s; the last is cut short by the stop signal.
  EXPECT_EQ(h.sleeps.size(), 35u);
  for (double s : h.sleeps) EXPECT_EQ(s, 0.1);
  EXPECT_EQ(h.statuses.back(), kDisconnected);
}

// Nothing is queued or repeated: a NEW that no server took is not sent again while the pid
// stays, and its GONE still follows.
TEST(AgentLoopMainPhase, AFailedNewIsNotSentAgain) {
  LoopHarness h;
  h.accept = [](const Json& e) { return e.at("type") != "NEW"; };
  h.inventory = [](int pass) {
    return pass < 3 ? std::vector<WindowRecord>{rec(7, "w")} : std::vector<WindowRecord>{};
  };
  h.stop_at = 4.5;
  h.run();
  EXPECT_EQ(h.types(), (std::vector<std::string>{"HEARTBEAT", "NEW", "GONE"}));
  EXPECT_EQ(h.times_of("GONE"), (std::vector<double>{3.0}));
}

TEST(AgentLoopMainPhase, SnapshotEveryFiveSecondsWithThePassTime) {
  LoopHarness h;
  h.inventory = [](int pass) {
    return pass < 7 ? std::vector<WindowRecord>{} : std::vector<WindowRecord>{rec(9, "x")};
  };
  h.stop_at = 16.5;
  h.run();
  // Passes at whole seconds from the loop's start; the snapshot is due at exactly 5.0 s.
  EXPECT_EQ(h.times_of("SNAPSHOT"), (std::vector<double>{5.0, 10.0, 15.0}));
  const std::vector<Json> snaps = h.of_type("SNAPSHOT");
  EXPECT_EQ(snaps[0].at("windows"), Json::array());
  EXPECT_EQ(snaps[1].at("windows").at(0).at("pid"), 9);
  EXPECT_DOUBLE_EQ(snaps[2].at("ts").get<double>(), kWallBase + 15.0);
  // Snapshots keep the session fresh: no heartbeat after the handshake.
  EXPECT_EQ(h.times_of("HEARTBEAT"), (std::vector<double>{0.0}));
}

// A delivered snapshot dates the last delivery at its pass time, not at the end of a slow delivery.
TEST(AgentLoopMainPhase, DeliveredSnapshotCountsFromThePassTime) {
  LoopHarness h;
  h.accept = [&](const Json& e) {
    if (e.at("type") == "SNAPSHOT") h.advance(31.0);
    return true;
  };
  h.stop_at = 36.5;
  h.run();
  // statuses: Connecting, Live, then passes at 0..5 s; the snapshot of the pass at 5 s is
  // delivered at 36 s, 31 s after the pass time.
  ASSERT_EQ(h.statuses.size(), 9u);
  EXPECT_EQ(h.statuses[7], "warning Idle");
}

// After the handshake every delivery fails: snapshots still go out every 5 s, heartbeats from
// exactly 15 s on in every pass, and the status follows the gap since the last delivery.
TEST(AgentLoopMainPhase, HeartbeatAndLivenessThresholds) {
  LoopHarness h;
  h.accept = [&](const Json&) { return h.mono() == 0.0 || h.mono() >= 125.0; };
  h.stop_at = 127.5;
  h.run();

  const auto beats = h.times_of("HEARTBEAT");
  ASSERT_GE(beats.size(), 3u);
  EXPECT_EQ(beats[1], 15.0);
  EXPECT_EQ(beats[2], 16.0);
  EXPECT_EQ(h.times_of("SNAPSHOT").at(1), 10.0);
  // statuses: Connecting, Live (handshake), then one per pass at 0, 1, 2, ... s.
  const auto at = [&](int second) { return h.statuses.at(static_cast<std::size_t>(second) + 2); };
  EXPECT_EQ(at(30), kLive);
  EXPECT_EQ(at(31), "warning Idle");
  EXPECT_EQ(at(120), "warning Idle");
  EXPECT_EQ(at(121), "secondary Offline");
  EXPECT_EQ(at(124), "secondary Offline");
  EXPECT_EQ(at(125), kLive);  // the snapshot at 125 s was delivered
  EXPECT_EQ(h.statuses.back(), kDisconnected);
}

TEST(AgentLoopMainPhase, WallClockSteppingBackDoesNotSilenceSnapshots) {
  LoopHarness h;
  h.inventory = [&](int pass) {
    if (pass == 7) h.wall_offset = -3600.0;
    return std::vector<WindowRecord>{};
  };
  h.stop_at = 21.5;
  h.run();
  EXPECT_EQ(h.times_of("SNAPSHOT"), (std::vector<double>{5.0, 10.0, 15.0, 20.0}));
  std::vector<double> ts;
  for (const auto& e : h.posted) {
    if (e.at("type") == "SNAPSHOT") ts.push_back(e.at("ts").get<double>() - kWallBase);
  }
  // "ts" is the wall clock read with the pass time, stepped back with it.
  EXPECT_EQ(ts, (std::vector<double>{5.0, 10.0 - 3600.0, 15.0 - 3600.0, 20.0 - 3600.0}));
  for (const auto& s : h.statuses) EXPECT_NE(s, "warning Idle");
}

// A process stopped for 40 s (SIGSTOP, a debugger, a sleeping Mac) shows as one gap between two
// snapshots with consecutive seq: the first pass after it sends its snapshot at once, dated when
// it resumed, and no burst of missed snapshots follows.
TEST(AgentLoopMainPhase, AStoppedProcessShowsAsOneGapBetweenSnapshots) {
  LoopHarness h;
  h.inventory = [&](int pass) {
    if (pass == 7) h.advance(40.0);
    return std::vector<WindowRecord>{};
  };
  h.stop_at = 53.5;
  h.run();
  EXPECT_EQ(h.times_of("SNAPSHOT"), (std::vector<double>{5.0, 47.0, 52.0}));
  const std::vector<Json> snaps = h.of_type("SNAPSHOT");
  EXPECT_DOUBLE_EQ(snaps[1].at("ts").get<double>(), kWallBase + 47.0);
  EXPECT_EQ(snaps[1].at("seq").get<std::int64_t>(), snaps[0].at("seq").get<std::int64_t>() + 1);
  EXPECT_EQ(h.times_of("HEARTBEAT"), (std::vector<double>{0.0}));
}

TEST(AgentLoopTeardown, FailureInsideAPassEndsTheSession) {
  LoopHarness h;
  h.inventory = [](int pass) -> std::vector<WindowRecord> {
    if (pass == 2) throw std::runtime_error("window list unreadable");
    return {rec(1, "a")};
  };
  h.run();
  EXPECT_EQ(h.passes, 3);
  EXPECT_EQ(h.types(), (std::vector<std::string>{"HEARTBEAT", "NEW"}));  // nothing of pass 3
  EXPECT_EQ(h.ended, (std::vector<std::string>{"https://one.test/"}));
  EXPECT_EQ(h.statuses,
            (std::vector<std::string>{kConnecting, kLive, kLive, kLive, kDisconnected}));
}

TEST(AgentLoopTeardown, TheDiagnosticSinkHearsWhyAPassFailed) {
  for (const bool sink_throws : {false, true}) {
    SCOPED_TRACE(sink_throws ? "sink throws" : "sink listens");
    LoopHarness h;
    std::vector<std::string> heard;
    h.diagnose = [&](std::string_view text) {
      heard.emplace_back(text);
      if (sink_throws) throw std::runtime_error("sink broken");
    };
    h.inventory = [](int pass) -> std::vector<WindowRecord> {
      if (pass == 1) throw std::runtime_error("window list unreadable");
      return {};
    };
    h.run();
    EXPECT_EQ(heard, (std::vector<std::string>{"monitor pass failed: window list unreadable"}));
    EXPECT_EQ(h.ended, (std::vector<std::string>{"https://one.test/"}));
    EXPECT_EQ(h.statuses.back(), kDisconnected);
  }
}

// Given no end of session of its own, the loop ends the session over its own server list, which is
// also where an end request may be redirected to (not only the built-in servers), and its sink
// hears why a server refused.
TEST(AgentLoopTeardown, DefaultEndOfSessionTakesTheLoopsServersAndSink) {
  testing::TestServer refusing;
  refusing.on("/", testing::respond(500));
  testing::TestServer moving;
  testing::TestServer target;
  moving.on("/api/end/", testing::redirect(307, target.base() + "api/end/moved"));
  target.on("/api/end/", testing::respond(200));
  LoopHarness h;
  h.servers = {refusing.base(), moving.base(), target.base()};
  h.scripted_end = false;
  std::vector<std::string> heard;
  h.diagnose = [&heard](std::string_view text) { heard.emplace_back(text); };
  h.stop_at = 0.5;
  h.run();
  EXPECT_EQ(target.exchanges("/api/end/moved").size(), 1u);
  EXPECT_EQ(target.exchanges().size(), 1u);
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "end request on " + refusing.base() + ": refused (HTTP 500)",
                       "legacy end request on " + refusing.base() + ": refused (HTTP 500)"}));
  EXPECT_EQ(h.statuses.back(), kDisconnected);
}

TEST(AgentLoopTeardown, FailingStatusCallbackInsideAPassStillEndsTheSession) {
  LoopHarness h;
  int lives = 0;
  h.on_status = [&](const std::string& s) {
    if (s == kLive && ++lives == 2) throw std::runtime_error("window gone");
  };
  h.run();
  EXPECT_EQ(h.passes, 1);
  EXPECT_EQ(h.ended.size(), 1u);
  EXPECT_EQ(h.statuses.back(), kDisconnected);
}

TEST(AgentLoopTeardown, EndOfSessionWalksTheListInOrder) {
  struct Case {
    std::vector<bool> accepts;  // per server, in list order
    std::size_t asked;
  };
  for (const auto& c : std::vector<Case>{{{true, true, true, true}, 1},
                                         {{false, false, true, true}, 3},
                                         {{false, false, false, false}, 4}}) {
    LoopHarness h;
    h.stop_at = 0.5;
    // vector<bool> hands out a proxy (libc++: __bit_const_reference), not a bool.
    h.end_accept = [&](const std::string& server) -> bool {
      for (std::size_t i = 0; i < h.servers.size(); ++i) {
        if (h.servers[i] == server) return c.accepts[i];
      }
      return false;
    };
    h.run();
    ASSERT_EQ(h.ended.size(), c.asked);
    for (std::size_t i = 0; i < c.asked; ++i) EXPECT_EQ(h.ended[i], h.servers[i]);
    EXPECT_EQ(h.statuses.back(), kDisconnected);
  }
}

TEST(AgentLoopSessions, SecondSessionContinuesTheSequence) {
  LoopHarness h;
  h.inventory = [](int) { return std::vector<WindowRecord>{rec(1, "a")}; };
  h.stop_at = 0.5;
  h.run();
  const auto last = h.posted.back().at("seq").get<std::int64_t>();
  EXPECT_EQ(last, 2);

  h.posted.clear();
  h.stop = std::make_shared<StopEvent>();
  h.stop_at = h.mono() + 0.5;
  h.run();
  EXPECT_EQ(h.posted.front().at("seq"), last + 1);
  EXPECT_EQ(h.types().at(1), "NEW");  // a new session starts with an empty previous inventory
}

// ---- events beyond the seven ------------------------------------------------------------------

// One session over the owner recording; `guard` says where no signature may be read.
struct OwnerRun {
  std::vector<Json> posted;
  int signature_reads = 0;
};
OwnerRun run_owner_recording(bool extension_events, FolderGuard guard) {
  LoopHarness h;
  h.stop_at = 1.5;
  auto reads = std::make_shared<int>(0);
  h.wire = [&](MonitorDeps& d) {
    WindowPlatform platform = recorded_window_platform(
        std::make_shared<WindowRecording>(WindowRecording::parse(testing::kOwnerRecording)));
    platform.read_signature = [reads, inner = platform.read_signature](std::int64_t pid) {
      ++*reads;
      return inner(pid);
    };
    d.extension_events = extension_events;
    use_window_platform(d, platform, h.state, std::move(guard));
  };
  h.run();
  return {h.posted, *reads};
}

std::vector<std::string> compact_of_type(const std::vector<Json>& posted, const std::string& type) {
  std::vector<std::string> out;
  for (const Json& e : posted) {
    if (e.at("type") == type) out.push_back(encode_compact(e));
  }
  return out;
}

// An overlay that is ad hoc and an accessory next to a signed clipboard manager: each "NEW" is
// followed, after the pass's own events, by one owner event whose facts tell them apart.
TEST(AgentLoopExtensions, OwnerEventsFollowTheNewsOfTheirPass) {
  const OwnerRun on = run_owner_recording(true, [](std::string_view) { return false; });
  std::vector<std::string> types;
  for (const Json& e : on.posted) types.push_back(e.at("type").get<std::string>());
  EXPECT_EQ(types, (std::vector<std::string>{"HEARTBEAT", "NEW", "NEW", "SCREEN_RECORDING",
                                             "WINDOW_OWNER", "WINDOW_OWNER"}));
  EXPECT_EQ(
      compact_of_type(on.posted, "WINDOW_OWNER"),
      (std::vector<std::string>{
          R"({"type":"WINDOW_OWNER","ts":1700000000.0,"pid":4242,"exe":"/Applications/Glass.app",)"
          R"("signature":"adhoc","team_id":"","signing_id":"glass-55549444",)"
          R"("bundle_id":"dev.glass.overlay","activation_policy":"accessory","on_screen":true,)"
          R"("above_normal":true,"translucent":true})",
          R"({"type":"WINDOW_OWNER","ts":1700000000.0,"pid":5151,"exe":"/Applications/Paste.app",)"
          R"("signature":"team","team_id":"ABCDE12345","signing_id":"com.example.paste",)"
          R"("bundle_id":"com.example.paste","activation_policy":"regular","on_screen":false,)"
          R"("above_normal":false,"translucent":false})"}));
  EXPECT_EQ(compact_of_type(on.posted, "SCREEN_RECORDING"),
            (std::vector<std::string>{
                R"({"type":"SCREEN_RECORDING","ts":1700000000.0,"granted":true})"}));
  EXPECT_EQ(on.signature_reads, 2);

  // Off, the wire holds the specified events only, the very same bytes.
  const OwnerRun off = run_owner_recording(false, [](std::string_view) { return false; });
  std::vector<std::string> specified;
  for (const Json& e : on.posted) {
    if (e.contains("seq")) specified.push_back(encode_compact(e));
  }
  std::vector<std::string> off_bytes;
  for (const Json& e : off.posted) off_bytes.push_back(encode_compact(e));
  EXPECT_EQ(off_bytes, specified);
  EXPECT_EQ(off.signature_reads, 0);
}

// Where reading the executable could make macOS ask for a folder, the signature stays unread.
TEST(AgentLoopExtensions, AGuardedExecutableIsNeverRead) {
  const OwnerRun run = run_owner_recording(
      true, [](std::string_view exe) { return exe.find("Glass.app") != std::string_view::npos; });
  const std::vector<std::string> owners = compact_of_type(run.posted, "WINDOW_OWNER");
  ASSERT_EQ(owners.size(), 2u);
  EXPECT_NE(owners[0].find(R"("signature":"unknown","team_id":"","signing_id":"")"),
            std::string::npos)
      << owners[0];
  EXPECT_NE(owners[1].find(R"("signature":"team")"), std::string::npos) << owners[1];
  EXPECT_EQ(run.signature_reads, 1);
}

// The answer goes out at the first pass and again whenever a later check (every 10 s) finds it
// changed; an undelivered one is tried again at the next check, and "unknown" is never sent.
TEST(AgentLoopExtensions, ScreenRecordingAtTheStartAndOnEveryChange) {
  struct Case {
    std::function<ScreenCaptureAccess(double)> access;
    bool extension_events;
    std::vector<std::string> sent;  // "granted" of each SCREEN_RECORDING handed to delivery
  };
  const auto switching = [](double t) {
    return t < 15.0 ? ScreenCaptureAccess::granted : ScreenCaptureAccess::missing;
  };
  const std::vector<Case> cases = {
      {switching, true, {"true", "false", "false"}},
      {switching, false, {}},
      {[](double) { return ScreenCaptureAccess::unknown; }, true, {}},
  };
  for (const auto& c : cases) {
    LoopHarness h;
    h.stop_at = 45.0;
    int refused = 0;
    h.accept = [&](const Json& e) {
      // The first report of the revoked access is lost.
      return !(e.at("type") == "SCREEN_RECORDING" && e.at("granted") == false && refused++ == 0);
    };
    h.wire = [&](MonitorDeps& d) {
      d.extension_events = c.extension_events;
      d.screen_recording = [&h, &c] { return c.access(h.mono()); };
    };
    h.run();
    std::vector<std::string> sent;
    for (const Json& e : h.posted) {
      if (e.at("type") == "SCREEN_RECORDING") sent.push_back(e.at("granted").dump());
    }
    EXPECT_EQ(sent, c.sent);
    const std::vector<double> at = h.times_of("SCREEN_RECORDING");
    if (c.sent.size() == 3) {
      EXPECT_EQ(at, (std::vector<double>{0.0, 20.0, 30.0}));
    }
  }
}

// A failing owner lookup costs its own event only: the session goes on.
TEST(AgentLoopExtensions, AFailingOwnerEventLeavesThePassAlone) {
  LoopHarness h;
  h.stop_at = 2.5;
  std::vector<std::string> reasons;
  h.diagnose = [&reasons](std::string_view why) { reasons.emplace_back(why); };
  h.inventory = [](int pass) {
    return pass == 0 ? std::vector<WindowRecord>{rec(1, "a")}
                     : std::vector<WindowRecord>{rec(1, "a"), rec(2, "b")};
  };
  h.wire = [](MonitorDeps& d) {
    d.extension_events = true;
    d.window_owner = [](double ts, const WindowRecord& r) -> Json {
      if (r.pid == 1) throw std::runtime_error("registry gone");
      return make_extension_event(kWindowOwnerEvent, ts, {{"pid", r.pid}});
    };
  };
  h.run();
  EXPECT_EQ(h.types(), (std::vector<std::string>{"HEARTBEAT", "NEW", "NEW", "WINDOW_OWNER"}));
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_NE(reasons[0].find("registry gone"), std::string::npos) << reasons[0];
  EXPECT_EQ(h.ended.size(), 1u);
  EXPECT_EQ(h.passes, 3);
}

// 5,000 processes with a hidden window: the snapshot lists what fits its byte budget. With the
// extension events on, one more event names that snapshot and how many it left out; off, the
// wire carries the very same snapshot and nothing else.
TEST(AgentLoopExtensions, APartialSnapshotSaysHowManyItLeftOut) {
  const auto run = [](bool extension_events) {
    LoopHarness h;
    h.stop_at = 5.5;
    h.inventory = [](int) {
      std::vector<WindowRecord> records;
      for (std::int64_t pid = 1; pid <= 5000; ++pid) {
        records.push_back(rec(pid, "Helper window " + std::to_string(pid)));
      }
      return records;
    };
    h.wire = [extension_events](MonitorDeps& d) { d.extension_events = extension_events; };
    h.run();
    return h;
  };
  const LoopHarness on = run(true);
  const std::vector<Json> snapshots = on.of_type("SNAPSHOT");
  ASSERT_EQ(snapshots.size(), 1u);
  const std::size_t listed = snapshots[0].at("windows").size();
  ASSERT_GT(listed, 0u);
  ASSERT_LT(listed, 5000u);
  EXPECT_LE(encode_spaced(snapshots[0]).size(), EVENT_BYTE_BUDGET);
  const std::vector<Json> partial = on.of_type("SNAPSHOT_PARTIAL");
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial[0].at("snapshot_seq"), snapshots[0].at("seq"));
  EXPECT_EQ(partial[0].at("listed"), listed);
  EXPECT_EQ(partial[0].at("left_out"), 5000 - listed);
  EXPECT_FALSE(partial[0].contains("seq"));

  const LoopHarness off = run(false);
  EXPECT_TRUE(off.of_type("SNAPSHOT_PARTIAL").empty());
  ASSERT_EQ(off.of_type("SNAPSHOT").size(), 1u);
  EXPECT_EQ(encode_compact(off.of_type("SNAPSHOT")[0]), encode_compact(snapshots[0]));
  for (const std::string& type : off.types()) {
    EXPECT_TRUE(type == "HEARTBEAT" || type == "NEW" || type == "SNAPSHOT") << type;
  }
}

}  // namespace
}  // namespace velmora

#include "fakes/length_relay.h"

namespace velmora {
namespace {

// A relay that reads nothing and cuts every request longer than one padding bucket lets the
// handshake, heartbeats and NEWs through and no snapshot. Deliveries go on, but the service never
// hears the full list: from 30 s on the pill says "Idle", never "Live". Before, any delivery kept
// it "Live" for the whole session.
TEST(AgentLoopMainPhase, OnlySnapshotsKeepThePillLive) {
  testing::TestServer service;
  testing::serve_accepting_service(service);
  testing::LengthRelay relay(service.port(), 4096);
  std::vector<WindowRecord> many;
  for (std::int64_t pid = 1; pid <= 20; ++pid) {
    WindowRecord r = rec(pid, "An overlay window of some length, number " + std::to_string(pid));
    r.exe = "/Applications/Overlay Helper " + std::to_string(pid) + ".app";
    r.class_name = "Overlay Helper " + std::to_string(pid);
    many.push_back(r);
  }
  LoopHarness h;
  h.servers = {relay.base()};
  h.stop_at = 40.5;
  h.inventory = [&many](int) { return many; };
  h.wire = [&](MonitorDeps& d) {
    d.server_base = relay.base();
    d.post = default_post(d.servers, {});
  };
  h.run();
  EXPECT_GT(service.exchanges("/api/events/").size(), 20u);  // handshake, NEWs, heartbeats
  EXPECT_GT(relay.cut(), 0);
  for (const testing::Exchange& e : service.exchanges("/api/events/")) {
    EXPECT_EQ(e.body.find("SNAPSHOT"), std::string::npos);
  }
  // statuses: Connecting, Live (handshake), then one per pass at 0, 1, 2, ... s.
  const auto at = [&](int second) { return h.statuses.at(static_cast<std::size_t>(second) + 2); };
  EXPECT_EQ(at(30), kLive);
  for (int second = 31; second <= 40; ++second) EXPECT_EQ(at(second), "warning Idle") << second;
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The environment loop stops finishing its passes (a child stopped under it, say): the pill says
// so instead of "Live", and with the extension events on the service hears of the stall and of
// the recovery, once each.
TEST(AgentLoopExtensions, AStalledEnvironmentLoopShowsAndIsTold) {
  for (const bool extension_events : {true, false}) {
    SCOPED_TRACE(extension_events);
    LoopHarness h;
    h.stop_at = 30.5;
    // The environment loop beats until 5 s, and again from 25 s on.
    h.inventory = [&h](int) {
      if (h.mono() <= 5.0 || h.mono() >= 25.0) h.stop->beats().environment_pass(h.mono());
      return std::vector<WindowRecord>{};
    };
    h.wire = [&](MonitorDeps& d) { d.extension_events = extension_events; };
    h.run();
    const std::string stalled = "warning " + std::string(kEnvironmentWatchStalled);
    const auto at = [&](int second) { return h.statuses.at(static_cast<std::size_t>(second) + 2); };
    EXPECT_EQ(at(16), kLive);  // 11 s after the last beat: not yet overdue
    EXPECT_EQ(at(17), stalled);
    EXPECT_EQ(at(24), stalled);
    EXPECT_EQ(at(25), kLive);
    const std::vector<Json> stalls = h.of_type(std::string(kWatchStalledEvent));
    const std::vector<Json> recoveries = h.of_type(std::string(kWatchRecoveredEvent));
    if (extension_events) {
      ASSERT_EQ(stalls.size(), 1u);
      EXPECT_EQ(stalls[0].at("watch"), "environment");
      ASSERT_EQ(recoveries.size(), 1u);
      EXPECT_EQ(recoveries[0].at("watch"), "environment");
      EXPECT_DOUBLE_EQ(recoveries[0].at("stalled_sec").get<double>(), 20.0);
    } else {
      EXPECT_TRUE(stalls.empty());
      EXPECT_TRUE(recoveries.empty());
    }
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Snapshots keep arriving while an environment finding (a tool hit, say) waits in its outbox: the
// service does not hear what it needs, so past the idle gap the pill says "Idle", however long
// the wait (never "Offline": the service is reachable), and "Live" again once the finding is out.
TEST(AgentLoopMainPhase, AFindingWaitingTooLongKeepsThePillFromLive) {
  LoopHarness h;
  h.stop_at = 150.5;
  // The environment loop beats on; a finding made at 2 s waits until 140 s.
  h.inventory = [&h](int) {
    SessionBeats& beats = h.stop->beats();
    beats.environment_pass(h.mono());
    if (h.mono() == 2.0) beats.pending_since(2.0);
    if (h.mono() == 140.0) beats.pending_since(std::nullopt);
    return std::vector<WindowRecord>{};
  };
  h.run();
  const auto at = [&](int second) { return h.statuses.at(static_cast<std::size_t>(second) + 2); };
  EXPECT_EQ(at(32), kLive);  // waited 30 s: not longer than the idle gap
  EXPECT_EQ(at(33), "warning Idle");
  EXPECT_EQ(at(139), "warning Idle");
  EXPECT_EQ(at(140), kLive);
  EXPECT_FALSE(h.of_type("SNAPSHOT").empty());
  EXPECT_EQ(h.of_type("HEARTBEAT").size(), 1u) << "the handshake only: snapshots keep it alive";
}

}  // namespace
}  // namespace velmora
