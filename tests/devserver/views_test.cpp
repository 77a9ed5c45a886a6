#include "views.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace velmora::devserver {
namespace {

TEST(SeqGaps, CountsMissingNumbersAndFlagsSteps) {
  const auto marks = mark_seq_gaps({1, 2, 5, 5, 3, 4, 10, INT64_MAX});
  const std::vector<std::int64_t> missing = {0, 0, 2, 0, 0, 0, 5, INT64_MAX - 11};
  const std::vector<bool> bad = {false, false, false, true, true, false, false, false};
  ASSERT_EQ(marks.size(), missing.size());
  for (std::size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(marks[i].missing, missing[i]) << i;
    EXPECT_EQ(marks[i].not_increasing, bad[i]) << i;
  }
  EXPECT_EQ(mark_seq_gaps({INT64_MIN, INT64_MAX})[1].missing, INT64_MAX);
  EXPECT_TRUE(mark_seq_gaps({}).empty());
}

StoredEvent tool_event(const std::string& type, int pid, const std::string& reason, double at) {
  StoredEvent e;
  e.type = type;
  e.received = at;
  e.body = R"({"type":")" + type + R"(","ts":1.0,"pid":)" + std::to_string(pid) +
           R"(,"exe":"x.app","reason":")" + reason + R"("})";
  return e;
}

TEST(ToolFindings, FollowHitsAndDepartures) {
  const auto tools = tool_findings({
      tool_event("REMOTE_CLIENT_HIT", 10, "TeamViewer", 1),
      tool_event("REMOTE_CLIENT_HIT", 11, "VirtualBox", 2),
      tool_event("REMOTE_CLIENT_GONE", 10, "TeamViewer", 3),
      tool_event("REMOTE_CLIENT_HIT", 10, "AnyDesk", 4),
  });
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0].reason, "TeamViewer");
  EXPECT_FALSE(tools[0].running);
  EXPECT_EQ(tools[0].since, 3);
  EXPECT_TRUE(tools[1].running);
  EXPECT_EQ(tools[2].reason, "AnyDesk");
  EXPECT_TRUE(tools[2].running);
}

// One row per tool: a tool that came and went nine times is one row saying so, and what runs now
// comes first.
TEST(ToolRows, FoldEachToolsHistoryIntoOneRow) {
  std::vector<StoredEvent> events;
  for (int i = 0; i < 9; ++i) {
    events.push_back(tool_event("REMOTE_CLIENT_HIT", 100 + i, "AnyDesk", 10.0 * i));
    events.push_back(tool_event("REMOTE_CLIENT_GONE", 100 + i, "AnyDesk", 10.0 * i + 5));
  }
  events.push_back(tool_event("REMOTE_CLIENT_HIT", 7, "VirtualBox", 50));
  events.push_back(tool_event("REMOTE_CLIENT_HIT", 7, "VirtualBox", 51));  // told twice
  events.push_back(tool_event("REMOTE_CLIENT_HIT", 8, "VirtualBox", 60));
  events.push_back(tool_event("REMOTE_CLIENT_GONE", 8, "VirtualBox", 70));
  events.push_back(tool_event("REMOTE_CLIENT_HIT", 3, "TeamViewer", 90));
  events.push_back(tool_event("REMOTE_CLIENT_GONE", 99, "TeamViewer", 95));  // never reported

  const auto rows = tool_rows(events);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].reason, "VirtualBox");
  EXPECT_EQ(rows[0].running, std::vector<std::int64_t>{7});
  EXPECT_EQ(rows[0].times, 2);
  EXPECT_EQ(rows[0].running_since, 50);
  EXPECT_EQ(rows[1].reason, "TeamViewer");
  EXPECT_EQ(rows[1].running_since, 90);
  EXPECT_EQ(rows[1].gone_at, 0);
  EXPECT_EQ(rows[2].reason, "AnyDesk");
  EXPECT_TRUE(rows[2].running.empty());
  EXPECT_EQ(rows[2].times, 9);
  EXPECT_EQ(rows[2].gone_at, 85);
}

class SessionViewTest : public ::testing::Test {
 protected:
  void add(const std::string& body, std::optional<std::int64_t> seq, double received) {
    StoredEvent e;
    e.session = "s1";
    e.received = received;
    e.type = JsonOut::parse(body)["type"];
    e.seq = seq;
    e.body = body;
    store_.add_event(e);
  }
  testing::TempDir dir_;
  EventStore store_{dir_.file("events.db")};
};

TEST_F(SessionViewTest, SummaryFollowsTheSessionsLife) {
  EXPECT_EQ(session_summary(store_, "s1", true, 1000)["state"], "waiting");
  add(R"({"type":"HEARTBEAT","seq":1,"ts":1.0})", 1, 1000);
  add(R"({"type":"SNAPSHOT","seq":2,"ts":2.0,"windows":[{"pid":5,"title":"<b>x</b>"}]})", 2, 1001);
  add(R"({"type":"SNAPSHOT","seq":5,"ts":3.0,"windows":[{"pid":6,"title":"later"}]})", 5, 1005);
  add(R"({"type":"ENVIRONMENT_VM_DETECTED","ts":4.0,"hint":"hv_vmm_present=1"})", {}, 1006);

  JsonOut s = session_summary(store_, "s1", true, 1010);
  EXPECT_EQ(s["state"], "live");
  EXPECT_EQ(s["events"], 4);
  EXPECT_DOUBLE_EQ(s["since_last_s"].get<double>(), 4.0);
  EXPECT_EQ(s["missing_seq"], 2);
  EXPECT_EQ(s["snapshot"]["seq"], 5);
  EXPECT_EQ(s["snapshot"]["windows"][0]["title"], "later");
  EXPECT_EQ(s["vm"][0]["hint"], "hv_vmm_present=1");
  EXPECT_EQ(session_summary(store_, "s1", true, 1006 + kQuietAfterS)["state"], "quiet");

  store_.add_end(StoredEnd{0, "s1", 1020, Form::signed_form});
  EXPECT_EQ(session_summary(store_, "s1", false, 1021)["state"], "ended");
}

TEST_F(SessionViewTest, LogMarksGapsEvenBeyondItsLimit) {
  add(R"({"type":"HEARTBEAT","seq":1,"ts":1.0})", 1, 1);
  add(R"({"type":"HEARTBEAT","seq":4,"ts":2.0})", 4, 2);
  add(R"({"type":"REMOTE_CLIENT_HIT","ts":3.0,"pid":1,"exe":"a","reason":"b"})", {}, 3);
  add(R"({"type":"HEARTBEAT","seq":4,"ts":4.0})", 4, 4);
  const JsonOut log = event_log(store_, "s1", 3);
  ASSERT_EQ(log["events"].size(), 3u);
  EXPECT_EQ(log["events"][0]["seq"], 4);
  EXPECT_EQ(log["events"][0]["missing_before"], 2);
  EXPECT_EQ(log["events"][1]["seq"], nullptr);
  EXPECT_EQ(log["events"][1]["event"]["reason"], "b");
  EXPECT_TRUE(log["events"][2]["not_increasing"].get<bool>());
  // The event comes back in the order its sender wrote it.
  EXPECT_EQ(log["events"][1]["event"].begin().key(), "type");
}

// The timeline marks every event by kind and shades what only the service sees: silences longer
// than a heartbeat's period and a seq that skipped or started again.
TEST_F(SessionViewTest, TimelineShowsGapsAndSeqRestarts) {
  add(R"({"type":"HEARTBEAT","seq":1,"ts":1.0})", 1, 100);
  add(R"({"type":"SNAPSHOT","seq":2,"ts":2.0,"windows":[]})", 2, 105);
  add(R"({"type":"NEW","seq":5,"ts":3.0,"window":{}})", 5, 106);
  add(R"({"type":"REMOTE_CLIENT_HIT","ts":4.0,"pid":1,"exe":"a","reason":"b"})", {}, 107);
  add(R"({"type":"SNAPSHOT","seq":6,"ts":2.5,"windows":[]})", 6, 119);  // 14 s after the last
  add(R"({"type":"HEARTBEAT","seq":1,"ts":5.0})", 1, 160);              // a new run of the agent
  add(R"({"type":"DISPLAYS","ts":6.0,"displays":[]})", {}, 161);

  JsonOut t = timeline(store_, "s1", 200);
  EXPECT_EQ(t["start"], 100.0);
  ASSERT_EQ(t["marks"].size(), 7u);
  const std::vector<std::string> kinds = {"heartbeat", "snapshot",  "finding",  "finding",
                                          "snapshot",  "heartbeat", "extension"};
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(t["marks"][i]["kind"], kinds[i]) << i;
  ASSERT_EQ(t["gaps"].size(), 2u);
  EXPECT_EQ(t["gaps"][0]["from"], 119.0);
  EXPECT_EQ(t["gaps"][0]["to"], 160.0);
  EXPECT_EQ(t["gaps"][1]["from"], 161.0);  // silent since, and not ended
  EXPECT_EQ(t["gaps"][1]["to"], 200.0);
  ASSERT_EQ(t["restarts"].size(), 1u);
  EXPECT_EQ(t["restarts"][0]["t"], 160.0);
  EXPECT_EQ(t["restarts"][0]["after"], 6);
  ASSERT_EQ(t["snapshot_gaps"].size(), 1u);
  EXPECT_EQ(t["snapshot_gaps"][0]["from"], 105.0);
  ASSERT_EQ(t["missing"].size(), 1u);
  EXPECT_EQ(t["missing"][0]["count"], 2);

  // Ended: the silence after the end is no gap.
  store_.add_end(StoredEnd{0, "s1", 162, Form::signed_form});
  t = timeline(store_, "s1", 300);
  EXPECT_EQ(t["gaps"].size(), 1u);
  EXPECT_EQ(t["ends"][0], 162.0);
}

}  // namespace
}  // namespace velmora::devserver
