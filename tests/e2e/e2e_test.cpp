// The agent end to end: recorded window scenarios and a real process under a remote-access tool's
// name, through the real loops and real delivery, against the development server.
#include <atomic>
#include <memory>
#include <regex>
#include <set>

#include "e2e_support.h"
#include "fakes/decoy_process.h"
#include "fakes/notes_records.h"
#include "fakes/owner_recording.h"
#include "reporting/encode.h"
#include "reporting/events.h"

namespace velmora::e2e {
namespace {

const App kNotes{4242, "Notes", "/Applications/Notes.app"};
const App kSafari{600, "Safari", "/Applications/Safari.app"};
const App kZoom{4343, "zoom.us", "/Applications/zoom.us.app"};

// A harmless program (a copy of sleep) running under a remote-access tool's name.
using DisguisedProcess = testing::DecoyProcess;

std::vector<std::int64_t> seqs_in_arrival_order(const JsonOut& log) {
  std::vector<std::int64_t> seqs;
  for (const auto& e : log["events"]) {
    if (e["seq"].is_number_integer()) seqs.push_back(e["seq"].get<std::int64_t>());
  }
  return seqs;
}

bool strictly_increasing(const std::vector<std::int64_t>& v) {
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (v[i] <= v[i - 1]) return false;
  }
  return !v.empty();
}

std::set<std::int64_t> pids_in(const JsonOut& snapshot_event) {
  std::set<std::int64_t> pids;
  for (const auto& w : snapshot_event["event"]["windows"])
    pids.insert(w["pid"].get<std::int64_t>());
  return pids;
}

bool has_event_for(const std::vector<JsonOut>& events, std::int64_t pid) {
  for (const auto& e : events) {
    const auto& body = e["event"];
    const auto& who = body.contains("window") ? body["window"]["pid"] : body["pid"];
    if (who == pid) return true;
  }
  return false;
}

std::int64_t last_id(const JsonOut& log) {
  return log["events"].empty() ? 0 : log["events"].back()["id"].get<std::int64_t>();
}

// The events stored after the one with id `id` that carry a seq, in arrival order.
template <class Events>
std::vector<JsonOut> stored_after(const Events& events, std::int64_t id) {
  std::vector<JsonOut> out;
  for (const auto& e : events) {
    if (e["id"].template get<std::int64_t>() > id && e["seq"].is_number_integer()) out.push_back(e);
  }
  return out;
}

class EndToEnd : public ::testing::Test {
 protected:
  ServerHarness server_{{{"s1", "tok-1"}, {"s2", "tok-2"}, {"s3", "tok-3"}}};
};

// Notes gains a capture-excluded window, keeps it, turns the exclusion off and later quits;
// Safari's ordinary window is never reported.
std::string notes_scenario() {
  const Json plain = window(kNotes.pid, "Notes", 77, "Answers", 1);
  const Json excluded = window(kNotes.pid, "Notes", 77, "Answers", 0);
  const Json browser = window(kSafari.pid, "Safari", 12, "Exam", 1);
  Json frames = Json::array();
  repeat(frames, frame({browser, plain}, {kSafari, kNotes}), 2);
  repeat(frames, frame({browser, excluded}, {kSafari, kNotes}), 7);
  repeat(frames, frame({browser, plain}, {kSafari, kNotes}), 7);
  repeat(frames, frame({browser}, {kSafari}), 1);
  return recording_text(frames);
}

using testing::kNotesCurrent;
using testing::kNotesHistoric;

std::string window_bytes(const JsonOut& stored) {
  return encode_compact(Json::parse(stored["event"]["window"].dump()));
}

TEST_F(EndToEnd, SessionReportsWindowsToolsAndItsEnd) {
  DisguisedProcess anydesk("AnyDesk");
  ASSERT_GT(anydesk.pid(), 0);
  AgentSession agent({{"s1", "tok-1"},
                      server_.delivery(),
                      notes_scenario(),
                      /*environment=*/true,
                      [](const std::string& cmd) {
                        return cmd == "sysctl -n hw.model" ? std::string("VirtualMac2,1\n") : "";
                      }});

  ASSERT_TRUE(eventually([&] { return !server_.events("s1", "NEW").empty(); }));
  ASSERT_TRUE(eventually(
      [&] { return has_event_for(server_.events("s1", "REMOTE_CLIENT_HIT"), anydesk.pid()); }));
  const auto tool_pid = anydesk.pid();
  anydesk.end();  // midway: the window scenario goes on
  ASSERT_TRUE(eventually(
      [&] { return has_event_for(server_.events("s1", "REMOTE_CLIENT_GONE"), tool_pid); }));
  ASSERT_TRUE(eventually([&] {
    const auto snapshots = server_.events("s1", "SNAPSHOT");
    return !server_.events("s1", "GONE").empty() && !snapshots.empty() &&
           snapshots.back()["id"] > server_.events("s1", "GONE").front()["id"];
  }));
  agent.stop();

  const JsonOut log = server_.log("s1");
  const auto& events = log["events"];
  // The handshake: a heartbeat whose signature the server verified before it stored it. The
  // environment loop's events carry no seq and may come first.
  const auto heartbeats = server_.events("s1", "HEARTBEAT");
  ASSERT_FALSE(heartbeats.empty());
  EXPECT_EQ(heartbeats[0]["form"], "signed");
  EXPECT_EQ(heartbeats[0]["seq"], 1);
  EXPECT_EQ(seqs_in_arrival_order(log).front(), 1);

  const auto news = server_.events("s1", "NEW");
  const auto gones = server_.events("s1", "GONE");
  ASSERT_EQ(news.size(), 1u);
  ASSERT_EQ(gones.size(), 1u);
  EXPECT_LT(news[0]["id"], gones[0]["id"]);
  EXPECT_EQ(window_bytes(news[0]), kNotesCurrent);
  EXPECT_EQ(window_bytes(gones[0]), kNotesHistoric);  // the last record seen: turned off, alive

  // Snapshots about every five seconds of loop time, showing each stage of the scenario.
  const auto snapshots = server_.events("s1", "SNAPSHOT");
  ASSERT_GE(snapshots.size(), 3u);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    for (const auto& w : snapshots[i]["event"]["windows"]) seen.insert(w["heuristic"]);
    if (i == 0) continue;
    const double gap = snapshots[i]["ts"].get<double>() - snapshots[i - 1]["ts"].get<double>();
    EXPECT_GE(gap, SNAPSHOT_SEC - 1e-3);
    EXPECT_LE(gap, SNAPSHOT_SEC + POLL_SEC + 2.5);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"NS_SHARING_NONE", "HISTORIC_NS_SHARING_NONE"}));
  EXPECT_TRUE(pids_in(snapshots.back()).empty());

  const auto hits = server_.events("s1", "REMOTE_CLIENT_HIT");
  const auto tool_gones = server_.events("s1", "REMOTE_CLIENT_GONE");
  ASSERT_TRUE(has_event_for(hits, tool_pid));
  for (const auto& gone : tool_gones) {
    if (gone["event"]["pid"] != tool_pid) continue;
    EXPECT_EQ(gone["event"]["exe"], "AnyDesk");
    EXPECT_EQ(gone["event"]["reason"], "AnyDesk");
  }
  EXPECT_EQ(server_.events("s1", "ENVIRONMENT_VM_DETECTED").size(), 1u);

  for (const auto& e : events) EXPECT_EQ(e["form"], "signed") << e["raw"];
  EXPECT_TRUE(strictly_increasing(seqs_in_arrival_order(log)));
  for (const auto& e : events) EXPECT_EQ(e["missing_before"], 0) << e["raw"];
  ASSERT_EQ(log["ends"].size(), 1u);
  // The monitor loop ends the session after its last event (the environment loop's may still
  // arrive later).
  EXPECT_GE(log["ends"][0]["received"].get<double>(),
            stored_after(events, 0).back()["received"].get<double>());
  EXPECT_EQ(agent.statuses().front().second, "Connecting\u2026");
  EXPECT_EQ(agent.statuses().back().second, "Disconnected");
}

// The legacy bodies the service must receive, with "seq" and "ts" written as N and T.
const std::string kNotesSpaced =
    R"({"hwnd": 77, "pid": 4242, "exe": "/Applications/Notes.app", "exe_short": "notes.app", )"
    R"("class": "Notes", "title": "Answers", "rect": [10, 20, 310, 220], "visible": true, )"
    R"("topmost": false, "layered": false, "toolwindow": false, "wda": 0, "exstyle": 0, )"
    R"("style": 0, "layer": 0, "alpha": 1.0, "heuristic": "NS_SHARING_NONE"})";
const std::set<std::string> kSpacedBodies = {
    R"({"type": "HEARTBEAT", "seq": N, "ts": T})",
    R"({"type": "NEW", "seq": N, "ts": T, "window": )" + kNotesSpaced + "}",
    R"({"type": "SNAPSHOT", "seq": N, "ts": T, "windows": [)" + kNotesSpaced + "]}",
};

TEST_F(EndToEnd, RefusedSignedEventsArriveInLegacyForm) {
  server_.set_fault("refuse_signed");
  Json frames = Json::array();
  frames.push_back(frame({window(kNotes.pid, "Notes", 77, "Answers", 0)}, {kNotes}));
  AgentSession agent({{"s2", "tok-2"}, server_.delivery(), recording_text(frames)});
  ASSERT_TRUE(eventually([&] { return !server_.events("s2", "SNAPSHOT").empty(); }));
  agent.stop();

  const JsonOut log = server_.log("s2");
  std::set<std::string> types;
  for (const auto& e : log["events"]) {
    types.insert(e["type"]);
    EXPECT_EQ(e["form"], "legacy");
    // The spaced encoding, byte for byte; only "seq" and "ts" vary from run to run.
    const std::string raw =
        std::regex_replace(e["raw"].get<std::string>(), std::regex(R"("seq": \d+, "ts": \d+\.\d+)"),
                           R"("seq": N, "ts": T)");
    EXPECT_TRUE(kSpacedBodies.contains(raw)) << raw;
  }
  EXPECT_EQ(types, (std::set<std::string>{"HEARTBEAT", "NEW", "SNAPSHOT"}));
  EXPECT_TRUE(strictly_increasing(seqs_in_arrival_order(log)));
  ASSERT_EQ(log["ends"].size(), 1u);
}

// The service refuses everything for a while: events of that time are lost (nothing is queued),
// and once it answers again later events arrive with seq still climbing and the next snapshot
// lists every window, including one that appeared during the outage.
TEST_F(EndToEnd, ServiceOutageThenRecovery) {
  constexpr int kZoomFromPass = 8;
  const Json notes = window(kNotes.pid, "Notes", 77, "Answers", 0);
  const Json zoom = window(kZoom.pid, "zoom.us", 88, "Meeting", 0);
  Json frames = Json::array();
  repeat(frames, frame({notes}, {kNotes, kZoom}), kZoomFromPass);
  frames.push_back(frame({notes, zoom}, {kNotes, kZoom}));
  AgentSession agent({{"s3", "tok-3"}, server_.delivery(), recording_text(frames)});

  ASSERT_TRUE(eventually([&] { return !server_.events("s3", "NEW").empty(); }));
  server_.set_fault("refuse_all");
  const int outage_start = agent.passes();
  ASSERT_LT(outage_start, kZoomFromPass) << "the outage began after zoom.us showed its window";
  // Long enough for the window of zoom.us to appear and for a snapshot to be refused.
  ASSERT_TRUE(
      eventually([&] { return agent.passes() >= std::max(kZoomFromPass + 2, outage_start + 8); }));
  const std::int64_t last_before = last_id(server_.log("s3"));
  server_.set_fault("normal");
  ASSERT_TRUE(eventually(
      [&] { return !stored_after(server_.events("s3", "SNAPSHOT"), last_before).empty(); }));
  agent.stop();

  const JsonOut log = server_.log("s3");
  EXPECT_TRUE(strictly_increasing(seqs_in_arrival_order(log)));
  // The first event after the outage shows the lost ones as a gap in seq.
  const auto after = stored_after(log["events"], last_before);
  ASSERT_FALSE(after.empty());
  EXPECT_GT(after.front()["missing_before"], 0) << after.front().dump();
  const auto snapshot = stored_after(server_.events("s3", "SNAPSHOT"), last_before).front();
  EXPECT_EQ(pids_in(snapshot), (std::set<std::int64_t>{kNotes.pid, kZoom.pid}));
  EXPECT_FALSE(has_event_for(server_.events("s3", "NEW"), kZoom.pid));  // nothing is queued
  ASSERT_EQ(log["ends"].size(), 1u);
}

// The service refuses everything for the first seconds after Connect, less than the handshake's
// 8 s: the guest and the tool found in those seconds still arrive, each once, when it answers.
TEST_F(EndToEnd, FindingsOfBlockedFirstSecondsArriveOnce) {
  DisguisedProcess anydesk("AnyDesk");
  ASSERT_GT(anydesk.pid(), 0);
  server_.set_fault("refuse_all");
  auto env_passes = std::make_shared<std::atomic<int>>(0);
  Json frames = Json::array();
  frames.push_back(frame({}, {}));
  AgentSession agent({{"s2", "tok-2"},
                      server_.delivery(),
                      recording_text(frames),
                      /*environment=*/true,
                      [env_passes](const std::string& cmd) {
                        if (cmd == "ioreg -l") ++*env_passes;
                        return cmd == "sysctl -n hw.model" ? std::string("VMware7,1\n") : "";
                      }});
  // The first pass found both and a later one was refused again.
  ASSERT_TRUE(eventually([&] { return env_passes->load() >= 3; }));
  EXPECT_TRUE(server_.log("s2")["events"].empty());
  server_.set_fault("normal");
  const auto arrived = [&] {
    return has_event_for(server_.events("s2", "REMOTE_CLIENT_HIT"), anydesk.pid()) &&
           !server_.events("s2", "ENVIRONMENT_VM_DETECTED").empty();
  };
  ASSERT_TRUE(eventually(arrived, 20s));
  // A few more passes: nothing arrives twice.
  const int seen = env_passes->load();
  ASSERT_TRUE(eventually([&] { return env_passes->load() >= seen + 3; }));
  agent.stop();

  EXPECT_EQ(server_.events("s2", "ENVIRONMENT_VM_DETECTED").size(), 1u);
  int hits = 0;
  for (const auto& e : server_.events("s2", "REMOTE_CLIENT_HIT")) {
    if (e["event"]["pid"] == anydesk.pid()) ++hits;
  }
  EXPECT_EQ(hits, 1);
}

// An overlay whose window title is 1.2 MiB: its "NEW" and its snapshots reach the service (the
// development server refuses bodies above 1 MiB) with the title cut to MAX_TEXT_CHARS code
// points, and the pill stays "Live" because they do.
TEST_F(EndToEnd, AMegabyteTitleArrivesCut) {
  const App overlay{7001, "Glass", "/Applications/Glass.app"};
  const std::string title(1200 * 1024, 'T');
  Json frames = Json::array();
  repeat(frames, frame({window(overlay.pid, "Glass", 91, title, 0)}, {overlay}), 1);
  AgentSession agent({{"s1", "tok-1"}, server_.delivery(), recording_text(frames)});
  ASSERT_TRUE(eventually([&] { return server_.events("s1", "SNAPSHOT").size() >= 2; }));
  agent.stop();

  const auto news = server_.events("s1", "NEW");
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0]["form"], "signed");
  EXPECT_EQ(news[0]["event"]["window"]["title"], std::string(MAX_TEXT_CHARS, 'T'));
  for (const auto& snapshot : server_.events("s1", "SNAPSHOT")) {
    ASSERT_EQ(snapshot["event"]["windows"].size(), 1u);
    EXPECT_EQ(snapshot["event"]["windows"][0]["title"], std::string(MAX_TEXT_CHARS, 'T'));
  }
  const auto statuses = agent.statuses();
  ASSERT_FALSE(statuses.empty());
  for (const auto& [variant, text] : statuses) {
    EXPECT_NE(text, "Offline");
    EXPECT_NE(text, "Idle");
  }
}

// With the extension events on, the owner facts and the Screen Recording answer reach a service
// that knows them, signed like every event; with them off, a service that knows only the seven
// types stores every event of the session and no other.
TEST(EndToEndExtensions, OwnerEventsReachAServiceThatKnowsThemAndOnlyThen) {
  {
    ServerHarness server(std::vector<Credentials>{{"x1", "tok-x"}}, /*extension_events=*/true);
    AgentSession agent({.who = {"x1", "tok-x"},
                        .delivery = server.delivery(),
                        .recording = testing::kOwnerRecording,
                        .extension_events = true});
    ASSERT_TRUE(eventually([&] { return server.events("x1", "WINDOW_OWNER").size() == 2; }));
    agent.stop();
    const auto owners = server.events("x1", "WINDOW_OWNER");
    EXPECT_EQ(owners[0]["form"], "signed");
    EXPECT_EQ(owners[0]["event"]["signature"], "adhoc");
    EXPECT_EQ(owners[0]["event"]["activation_policy"], "accessory");
    EXPECT_EQ(owners[1]["event"]["team_id"], "ABCDE12345");
    EXPECT_TRUE(owners[0]["seq"].is_null());
    const auto screen = server.events("x1", "SCREEN_RECORDING");
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0]["event"]["granted"], true);
  }
  ServerHarness strict(std::vector<Credentials>{{"x2", "tok-y"}}, /*extension_events=*/false);
  AgentSession agent({.who = {"x2", "tok-y"},
                      .delivery = strict.delivery(),
                      .recording = testing::kOwnerRecording});
  ASSERT_TRUE(eventually([&] { return !strict.events("x2", "SNAPSHOT").empty(); }));
  agent.stop();
  const JsonOut log = strict.log("x2");
  std::int64_t expected_seq = 1;
  for (const auto& e : log["events"]) {
    ASSERT_TRUE(e["seq"].is_number_integer()) << e.dump();
    EXPECT_EQ(e["seq"], expected_seq++) << "a refused event leaves a gap";
  }
  EXPECT_EQ(strict.events("x2", "NEW").size(), 2u);
}

}  // namespace
}  // namespace velmora::e2e
