// The agent's own delivery code against the development server: each side checks the other's
// reading of the exchanges, signatures and encodings.
#include "devserver_fixture.h"
#include "reporting/delivery.h"
#include "reporting/events.h"
#include "reporting/extension_events.h"

namespace velmora::devserver {
namespace {

using testing::DevServerTest;

Json new_event() {
  Json window = Json::object();
  window["hwnd"] = 77;
  window["pid"] = 501;
  window["exe"] = "/Applications/Notes.app";
  window["exe_short"] = "notes";
  window["class"] = "Notes";
  window["title"] = "r\xc3\xa9sum\xc3\xa9\t\"quoted\" \\ \xf0\x9f\x98\x80";
  window["rect"] = {10, 20, 310, 220};
  window["visible"] = true;
  window["topmost"] = false;
  window["layered"] = false;
  window["toolwindow"] = false;
  window["wda"] = 0;
  window["exstyle"] = 0;
  window["style"] = 0;
  window["layer"] = 0;
  window["alpha"] = 1.0;
  window["heuristic"] = "NS_SHARING_NONE";
  Json event = Json::object();
  event["type"] = "NEW";
  event["seq"] = 3;
  event["ts"] = 1700000000.25;
  event["window"] = window;
  return event;
}

// new_event() in both encodings, byte for byte.
constexpr const char* kCompact =
    R"({"type":"NEW","seq":3,"ts":1700000000.25,"window":{"hwnd":77,"pid":501,)"
    R"("exe":"/Applications/Notes.app","exe_short":"notes","class":"Notes",)"
    R"("title":"r\u00e9sum\u00e9\t\"quoted\" \\ \ud83d\ude00","rect":[10,20,310,220],)"
    R"("visible":true,"topmost":false,"layered":false,"toolwindow":false,"wda":0,"exstyle":0,)"
    R"("style":0,"layer":0,"alpha":1.0,"heuristic":"NS_SHARING_NONE"}})";
constexpr const char* kSpaced =
    R"({"type": "NEW", "seq": 3, "ts": 1700000000.25, "window": {"hwnd": 77, "pid": 501, )"
    R"("exe": "/Applications/Notes.app", "exe_short": "notes", "class": "Notes", )"
    R"("title": "r\u00e9sum\u00e9\t\"quoted\" \\ \ud83d\ude00", "rect": [10, 20, 310, 220], )"
    R"("visible": true, "topmost": false, "layered": false, "toolwindow": false, "wda": 0, )"
    R"("exstyle": 0, "style": 0, "layer": 0, "alpha": 1.0, "heuristic": "NS_SHARING_NONE"}})";

class AgentAgainstDevServer : public DevServerTest {
 protected:
  DeliveryOptions options() const {
    DeliveryOptions opt;
    opt.servers = {server_->base_url()};
    return opt;
  }
};

TEST_F(AgentAgainstDevServer, SignedFormIsAcceptedAndLegacyFollowsARefusal) {
  const Json event = new_event();
  const std::string base = server_->base_url();
  // An id with "/" and a space and a token with "&" and "+" cross the wire intact.
  EXPECT_TRUE(_post_event(base, "s 2/x", "tok&2+", event, options()));
  ASSERT_EQ(set_fault(R"({"mode":"refuse_signed"})"), 200);
  EXPECT_TRUE(_post_event(base, "s 2/x", "tok&2+", event, options()));
  ASSERT_EQ(set_fault(R"({"mode":"normal"})"), 200);
  EXPECT_TRUE(_end_session(base, "s 2/x", "tok&2+", options()));

  const JsonOut log = log_of("s 2/x");
  ASSERT_EQ(log["events"].size(), 2u);
  EXPECT_EQ(log["events"][0]["form"], "signed");
  EXPECT_EQ(log["events"][0]["raw"], kCompact);
  EXPECT_EQ(log["events"][0]["seq"], 3);
  EXPECT_EQ(log["events"][1]["form"], "legacy");
  EXPECT_EQ(log["events"][1]["raw"], kSpaced);
  ASSERT_EQ(log["ends"].size(), 1u);
  EXPECT_EQ(log["ends"][0]["form"], "signed");
}

TEST_F(AgentAgainstDevServer, WrongCredentialsAreRefusedInEveryForm) {
  const std::string base = server_->base_url();
  EXPECT_FALSE(_post_event(base, "s1", "tok-3", new_event(), options()));
  EXPECT_FALSE(_post_event(base, "nobody", "tok-1", new_event(), options()));
  EXPECT_FALSE(_end_session(base, "s1", "tok-3", options()));
  EXPECT_EQ(log_of("s1")["events"].size(), 0u);
  EXPECT_EQ(log_of("s1")["ends"].size(), 0u);
}

// A snapshot of 5,000 records is cut to the agent's byte budget, which the server's body limit
// takes in both forms (the legacy form is the longer one).
TEST_F(AgentAgainstDevServer, ASnapshotOfFiveThousandWindowsIsAccepted) {
  std::vector<WindowRecord> records;
  for (std::int64_t pid = 1; pid <= 5000; ++pid) {
    WindowRecord r;
    r.pid = pid;
    r.exe = "/Applications/Helper " + std::to_string(pid) + ".app";
    r.title = std::string(MAX_TEXT_CHARS + 100, 'w');
    r.alpha = 1.0;
    r.heuristic = "NS_SHARING_NONE";
    records.push_back(r);
  }
  std::size_t left_out = 0;
  const Json snapshot = make_snapshot(4, 1700000000.5, records, &left_out);
  ASSERT_GT(left_out, 0u);
  const std::string base = server_->base_url();
  EXPECT_TRUE(_post_event(base, "s1", "tok-1", snapshot, options()));
  ASSERT_EQ(set_fault(R"({"mode":"refuse_signed"})"), 200);
  EXPECT_TRUE(_post_event(base, "s1", "tok-1", snapshot, options()));
  const JsonOut log = log_of("s1");
  ASSERT_EQ(log["events"].size(), 2u);
  EXPECT_EQ(log["events"][1]["form"], "legacy");
  for (const auto& e : log["events"]) {
    EXPECT_EQ(e["event"]["windows"].size(), records.size() - left_out);
  }
}

// A server that does not know an event's type refuses it for good, in both forms: the agent's
// delivery says so, so that the environment loop sets it aside instead of retrying it all session.
// Wrong credentials are no such verdict on the event.
TEST_F(AgentAgainstDevServer, AnUnknownEventTypeIsRefusedForGood) {
  start([](DevServerOptions& o) { o.extension_events = false; });
  const std::string base = server_->base_url();
  const Json displays =
      make_extension_event(kDisplaysEvent, 1700000000.5, {{"displays", Json::array()}});
  const PostResult unknown = post_event_result(base, "s1", "tok-1", displays, options());
  EXPECT_FALSE(unknown.delivered);
  EXPECT_TRUE(unknown.rejected);
  const PostResult wrong_token = post_event_result(base, "s1", "tok-3", new_event(), options());
  EXPECT_FALSE(wrong_token.delivered);
  EXPECT_FALSE(wrong_token.rejected);
  EXPECT_TRUE(post_event_result(base, "s1", "tok-1", new_event(), options()).delivered);
  EXPECT_EQ(log_of("s1")["events"].size(), 1u);
}

}  // namespace
}  // namespace velmora::devserver
