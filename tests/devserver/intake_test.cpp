#include "intake.h"

#include <gtest/gtest.h>

namespace velmora::devserver {
namespace {

TEST(EventBody, AcceptsTheSevenTypesAndReadsSeqAndTs) {
  struct Case {
    std::string body;
    int status;
    std::optional<std::int64_t> seq;
    std::optional<double> ts;
  };
  const std::vector<Case> cases = {
      {R"({"type":"HEARTBEAT","seq":1,"ts":12.5})", 200, 1, 12.5},
      {R"({"type": "NEW", "seq": 7, "ts": 3.0, "window": {}})", 200, 7, 3.0},
      {R"({"type":"GONE","seq":8,"ts":4.0,"window":{}})", 200, 8, 4.0},
      {R"({"type":"SNAPSHOT","seq":9,"ts":5.0,"windows":[]})", 200, 9, 5.0},
      {R"({"type":"ENVIRONMENT_VM_DETECTED","ts":1.0,"hint":"x"})", 200, std::nullopt, 1.0},
      {R"({"type":"REMOTE_CLIENT_HIT","ts":2,"pid":1,"exe":"a","reason":"b"})", 200, std::nullopt,
       2.0},
      {R"({"type":"REMOTE_CLIENT_GONE","ts":2.5,"pid":1,"exe":"a","reason":"b"})", 200,
       std::nullopt, 2.5},
      {R"({"type":"HEARTBEAT","seq":"1","ts":"x"})", 200, std::nullopt, std::nullopt},
      {R"({"type":"HEARTBEAT","seq":18446744073709551615})", 200, std::nullopt, std::nullopt},
      {R"({"type":"heartbeat"})", 400, {}, {}},
      {R"({"type":"END"})", 400, {}, {}},
      {R"({"type":1})", 400, {}, {}},
      {R"({"seq":1})", 400, {}, {}},
      {R"(["HEARTBEAT"])", 400, {}, {}},
      {R"("HEARTBEAT")", 400, {}, {}},
      {"", 400, {}, {}},
      {"{\"type\":\"HEARTBEAT\"", 400, {}, {}},
      {"{\"type\":\"HEARTBEAT\",\"t\":\"\xff\"}", 400, {}, {}},  // not UTF-8
      {std::string("{\"type\":\"HEARTBEAT\"}\0{\"type\":\"NEW\"}", 35), 400, {}, {}},
      {R"({"type":"HEARTBEAT"} {})", 400, {}, {}},
      {R"({"type":"HEARTBEAT","type":"NEW"})", 400, {}, {}},
      {R"({"type":"HEARTBEAT","w":[{"a":1,"a":1}]})", 400, {}, {}},  // nested objects too
      {R"({"type":"HEARTBEAT","w":[{"a":1},{"a":1}],"x":{"a":1}})", 200, {}, {}},
      {R"({"type":"HEARTBEAT","x":)" + std::string(100, '[') + std::string(100, ']') + "}",
       400,
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const EventCheck r = check_event_body(c.body);
    EXPECT_EQ(r.status, c.status);
    if (c.status != 200) continue;
    EXPECT_EQ(r.seq, c.seq);
    EXPECT_EQ(r.ts, c.ts);
  }
  EXPECT_EQ(check_event_body(R"({"type":"HEARTBEAT"})", 10).status, 413);
}

// Extension types are rows: each exactly "type", "ts", then its members in order with their
// kinds. A malformed one is refused like any other bad body; with extensions off, every one is an
// unknown type.
TEST(EventBody, ExtensionTypesFollowTheirRows) {
  const std::string owner_members =
      R"("pid":42,"exe":"/Applications/A.app","signature":"adhoc","team_id":"",)"
      R"("signing_id":"a","bundle_id":"com.a","activation_policy":"accessory",)"
      R"("on_screen":true,"above_normal":false,"translucent":true)";
  const auto owner = [&](const std::string& head, const std::string& members) {
    return "{" + head + "," + members + "}";
  };
  const std::string head = R"("type":"WINDOW_OWNER","ts":3.5)";
  const std::string display =
      R"({"id":31,"name":"Sidecar Display","kind":"sidecar","builtin":false,"main":false,)"
      R"("mirror":false,"active":true,"width":2732,"height":2048})";
  struct Case {
    std::string body;
    int status;
  };
  const std::vector<Case> cases = {
      {owner(head, owner_members), 200},
      {R"({"type":"SCREEN_RECORDING","ts":1.0,"granted":false})", 200},
      {R"({"type":"SCREEN_RECORDING","ts":1.0,"granted":false,"seq":3})", 400},
      {R"({"type":"SCREEN_RECORDING","seq":3,"ts":1.0,"granted":false})", 400},
      {R"({"type":"SCREEN_RECORDING","ts":1,"granted":false})", 400},    // ts as an integer
      {R"({"ts":1.0,"type":"SCREEN_RECORDING","granted":false})", 400},  // type not first
      {R"({"type":"SCREEN_RECORDING","ts":1.0})", 400},                  // member missing
      {R"({"type":"SCREEN_RECORDING","ts":1.0,"granted":null})", 400},   // null
      {R"({"type":"SCREEN_RECORDING","ts":1.0,"granted":"yes"})", 400},  // wrong kind
      {owner(head, owner_members + R"(,"extra":1)"), 400},
      {owner(R"("type":"WINDOW_OWNER","ts":3.5,"exe":"x")", R"("pid":42)"), 400},  // order
      {owner(head, std::string(owner_members).replace(owner_members.find("adhoc"), 5, "odd")),
       400},  // not one of the signature kinds
      {R"({"type":"window_owner","ts":1.0})", 400},
      {R"({"type":"AUDIO_INPUT_START","ts":1.0,"pid":812,"process":"Google Chrome Helper",)"
       R"("bundle_id":"com.google.Chrome.helper","app":"Google Chrome","app_pid":640})",
       200},
      {R"({"type":"AUDIO_INPUT_STOP","ts":1.0,"pid":812,"process":"H","bundle_id":"",)"
       R"("app":"H","app_pid":"812"})",
       400},  // a pid as text
      {R"({"type":"AUDIO_DEVICES","ts":1.0,"devices":[{"name":"BlackHole 2ch",)"
       R"("transport":"virtual","input":true,"output":true}],"default_input":"BlackHole 2ch",)"
       R"("default_input_transport":"virtual","default_input_virtual":true,)"
       R"("input_processes_known":true})",
       200},
      {R"({"type":"AUDIO_DEVICES","ts":1.0,"devices":[{"name":"Mic","transport":"usb",)"
       R"("input":true,"output":false}],"default_input":"","default_input_transport":"",)"
       R"("default_input_virtual":false,"input_processes_known":false})",
       400},  // only devices that are not hardware are listed
      {R"({"type":"AUDIO_DEVICES","ts":1.0,"devices":[],"default_input":"",)"
       R"("default_input_transport":"","default_input_virtual":false,)"
       R"("input_processes_known":true})",
       200},  // no default input, as the agent sends it then
      {R"({"type":"CAMERAS","ts":1.0,"cameras":[{"name":"OBS Virtual Camera","model":"",)"
       R"("transport":"unknown","builtin":false,"in_use":true}],)"
       R"("dal_plugins":["CamTwist.plugin"],"dal_plugins_known":true})",
       200},
      {R"({"type":"CAMERAS","ts":1.0,"cameras":[{"name":"C","model":"","transport":"usb",)"
       R"("builtin":false}],"dal_plugins":[],"dal_plugins_known":true})",
       400},  // a camera without "in_use"
      {R"({"type":"CAMERAS","ts":1.0,"cameras":[],"dal_plugins":[7],"dal_plugins_known":true})",
       400},  // a plug-in name that is no text
      {R"({"type":"DISPLAYS","ts":2.0,"displays":[]})", 200},
      {R"({"type":"DISPLAYS","ts":2.0,"displays":[)" + display + "," + display + "]}", 200},
      {R"({"type":"DISPLAYS","ts":2.0,"displays":[)" +
           std::string(display).replace(display.find("sidecar"), 7, "phone") + "]}",
       400},  // not one of the display kinds
      {R"({"type":"DISPLAYS","ts":2.0,"displays":[)" +
           std::string(display).replace(display.find("2732"), 4, "2732.0") + "]}",
       400},  // a width is an integer
      {R"({"type":"DISPLAYS","ts":2.0,"displays":{}})", 400},
      {R"({"type":"SNAPSHOT_PARTIAL","ts":2.0,"snapshot_seq":9,"listed":600,"left_out":4400})",
       200},
      {R"({"type":"SNAPSHOT_PARTIAL","ts":2.0,"snapshot_seq":9,"listed":600})", 400},
      {R"({"type":"OUTBOX_DROPPED","ts":3.0,"dropped":45,"refused":0})", 200},
      {R"({"type":"OUTBOX_DROPPED","ts":3.0,"dropped":"45","refused":0})", 400},
      {R"({"type":"OUTBOX_DROPPED","ts":3.0,"dropped":0,"refused":2.0})", 400},
      {R"({"type":"OUTBOX_DROPPED","ts":3.0,"dropped":45})", 200},  // an agent of the first form
      {R"({"type":"OUTBOX_DROPPED","ts":3.0,"refused":0})", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const EventCheck on = check_event_body(c.body, kMaxBodyBytes, true);
    EXPECT_EQ(on.status, c.status) << on.error;
    if (c.status == 200) {
      EXPECT_TRUE(on.ts.has_value());
      EXPECT_FALSE(on.seq.has_value());
    }
    EXPECT_EQ(check_event_body(c.body, kMaxBodyBytes, false).status, 400);
  }
}

TEST(PathSegment, DecodesOneSegmentAfterSplitting) {
  struct Case {
    std::string target;
    std::optional<std::string> sid;
  };
  const std::vector<Case> cases = {
      {"/api/events/s1", "s1"},
      {"/api/events/s1?token=abc", "s1"},
      {"/api/events/a%2Fb", "a/b"},
      {"/api/events/a%20b%3F", "a b?"},
      {"/api/events/a+b", "a+b"},  // "+" is only a space in a query
      {"/api/events/%41%6a%2f", "Aj/"},
      {"/api/events/a%zz%4", "a%zz%4"},  // not an escape: kept as it stands
      {"/api/events/x%", "x%"},
      {"/api/events/a/b", std::nullopt},
      {"/api/events/", std::nullopt},
      {"/api/events/?token=x", std::nullopt},
      {"/api/eventsX/s1", std::nullopt},
      {"/api/end/s1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(path_segment(c.target, "/api/events/"), c.sid);
  }
  EXPECT_EQ(path_segment("/dev/sessions/a%2Fb/events?limit=3", "/dev/sessions/", "/events"), "a/b");
  EXPECT_EQ(path_segment("/dev/sessions/a/b/events", "/dev/sessions/", "/events"), std::nullopt);
  EXPECT_EQ(path_segment("/dev/sessions/events", "/dev/sessions/", "/events"), std::nullopt);
}

TEST(Query, TokenIsReadDecodedAndMaskedInLogs) {
  EXPECT_EQ(query_value("/api/end/s?token=a%26b%2Bc", "token"), "a&b+c");
  EXPECT_EQ(query_value("/api/end/s?x=1&%74oken=t2", "token"), "t2");
  EXPECT_EQ(query_value("/api/end/s?token=a+b%2", "token"), "a b%2");
  EXPECT_EQ(query_value("/api/end/s?tokens=1", "token"), std::nullopt);
  EXPECT_EQ(query_value("/api/end/s", "token"), std::nullopt);

  const struct {
    const char* target;
    const char* logged;
  } masks[] = {
      {"/api/events/s1?token=secret", "/api/events/s1?token=***"},
      {"/api/events/s1?a=1&%74oken=secret&b=2", "/api/events/s1?***&***&***"},
      {"/api/events/s1?x?token=secret", "/api/events/s1?***"},
      {"/api/events/s1?token%3Dsecret", "/api/events/s1?***"},
      {"/api/events/s1? token=secret", "/api/events/s1?***"},
      {"/api/events/s1?;token=secret", "/api/events/s1?***"},
      {"/api/events/s1?secret", "/api/events/s1?***"},
      {"/api/events/s1?&&token=", "/api/events/s1?&&token=***"},
      {"/api/events/s1", "/api/events/s1"},
  };
  for (const auto& m : masks) EXPECT_EQ(mask_query(m.target), m.logged) << m.target;
  EXPECT_EQ(printable("GET /\x1b[2J\n\\"), "GET /\\x1b[2J\\x0a\\x5c");
}

TEST(Peers, OnlyLoopbackHostNamesCount) {
  for (const char* host : {"127.0.0.1:5000", "localhost:5000", "LocalHost:5000", "[::1]:5000",
                           "127.0.0.1", "localhost"}) {
    EXPECT_TRUE(is_loopback_host(host, 5000)) << host;
  }
  for (const char* host :
       {"evil.example:5000", "127.0.0.1:5001", "localhost:5000:5000", "127.0.0.1.evil.example",
        "localhost.", "[::1]:50000", "", ":5000", "127.1:5000", "0.0.0.0:5000", "127.0.0.15000"}) {
    EXPECT_FALSE(is_loopback_host(host, 5000)) << host;
  }
}

TEST(Peers, OnlyLoopbackAddressesCount) {
  for (const char* addr : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(is_loopback_peer(addr)) << addr;
  }
  for (const char* addr : {"10.0.0.1", "192.168.1.2", "::ffff:10.0.0.1", "fe80::1", "0.0.0.0", "",
                           "localhost", "128.0.0.1"}) {
    EXPECT_FALSE(is_loopback_peer(addr)) << addr;
  }
}

}  // namespace
}  // namespace velmora::devserver
