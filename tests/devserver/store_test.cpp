#include "store.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace velmora::devserver {
namespace {

StoredEvent event(const std::string& session, const std::string& type, std::optional<int> seq,
                  Form form = Form::signed_form) {
  StoredEvent e;
  e.session = session;
  e.received = 100.0 + (seq ? *seq : 0);
  e.form = form;
  e.type = type;
  if (seq) e.seq = *seq;
  e.ts = 50.25;
  e.body = R"({"type":")" + type + R"("})";
  return e;
}

TEST(EventStore, KeepsEveryFieldAndSurvivesReopening) {
  testing::TempDir dir;
  const std::string path = dir.file("events.db");
  // A session id is outside input: quotes and SQL in it are just text.
  const std::string odd = "x'); DROP TABLE events; --";
  {
    EventStore store(path);
    store.add_event(event("s1", "HEARTBEAT", 1));
    store.add_event(event("s1", "REMOTE_CLIENT_HIT", std::nullopt, Form::legacy));
    store.add_event(event(odd, "HEARTBEAT", 3));
    store.add_end(StoredEnd{0, "s1", 200.0, Form::legacy});
  }
  EventStore store(path);
  const auto s1 = store.events("s1");
  ASSERT_EQ(s1.size(), 2u);
  EXPECT_EQ(s1[0].type, "HEARTBEAT");
  EXPECT_EQ(s1[0].seq, 1);
  EXPECT_EQ(s1[0].ts, 50.25);
  EXPECT_EQ(s1[0].received, 101.0);
  EXPECT_EQ(s1[0].form, Form::signed_form);
  EXPECT_EQ(s1[0].body, R"({"type":"HEARTBEAT"})");
  EXPECT_EQ(s1[1].seq, std::nullopt);
  EXPECT_EQ(s1[1].form, Form::legacy);
  ASSERT_EQ(store.events(odd).size(), 1u);
  EXPECT_EQ(store.sessions(), (std::vector<std::string>{"s1", odd}));
  const auto ends = store.ends("s1");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].form, Form::legacy);
  EXPECT_EQ(store.activity("s1").last_end, 200.0);
  EXPECT_EQ(store.activity("s1").events, 2);
}

TEST(EventStore, QueriesByTypeLatestAndTail) {
  testing::TempDir dir;
  EventStore store(dir.file("events.db"));
  for (int seq = 1; seq <= 5; ++seq) {
    store.add_event(event("s1", seq % 2 ? "SNAPSHOT" : "HEARTBEAT", seq));
  }
  store.add_event(event("s2", "SNAPSHOT", 9));
  const auto tail = store.events("s1", 2);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[0].seq, 4);
  EXPECT_EQ(tail[1].seq, 5);
  EXPECT_EQ(store.latest_of_type("s1", "SNAPSHOT")->seq, 5);
  EXPECT_EQ(store.latest_of_type("s1", "NEW"), std::nullopt);
  EXPECT_EQ(store.events_of_type("s1", {"HEARTBEAT"}).size(), 2u);
  EXPECT_EQ(store.events_of_type("s1", {"HEARTBEAT", "SNAPSHOT"}).size(), 5u);
  EXPECT_EQ(store.seqs("s1").size(), 5u);
  EXPECT_EQ(store.activity("nobody").events, 0);
}

TEST(EventStore, AnUnusablePathIsAnError) {
  EXPECT_THROW(EventStore("/nonexistent-folder/x/events.db"), StoreError);
}

}  // namespace
}  // namespace velmora::devserver
