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

}  // namespace
}  // namespace velmora::devserver
