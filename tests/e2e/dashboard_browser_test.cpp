// The development server's dashboard as a browser renders it: headless Chromium runs the page's
// script against a server that holds a real agent session, and the resulting document must show
// the session and its events.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "devserver/temp_dir.h"
#include "e2e_support.h"
#include "platform/command.h"

namespace velmora::e2e {
namespace {

std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + program;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The document after the page's script ran: virtual time lets its fetches and first refreshes
// finish before the DOM is written out.
std::string rendered_dom(const std::string& chromium, const std::string& url) {
  devserver::testing::TempDir profile;
  return run_command(
             {chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
              "--no-first-run", "--disable-background-networking", "--disable-component-update",
              "--disable-sync", "--user-data-dir=" + profile.file("profile"),
              "--virtual-time-budget=5000", "--dump-dom", url},
             true, std::chrono::seconds(120))
      .output;
}

TEST(Dashboard, ShowsTheSessionAndItsEventsInABrowser) {
  const std::string chromium = find_on_path("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";

  ServerHarness server(std::vector<Credentials>{{"dash-1", "tok-d"}});
  Json frames = Json::array();
  frames.push_back(frame({window(4242, "Notes", 77, "Answers-e2e", 0)},
                         {{4242, "Notes", "/Applications/Notes.app"}}));
  {
    AgentSession agent({{"dash-1", "tok-d"}, server.delivery(), recording_text(frames)});
    ASSERT_TRUE(eventually([&] { return !server.events("dash-1", "SNAPSHOT").empty(); }));
  }  // stopped: the end of the session is stored too
  ASSERT_EQ(server.log("dash-1")["ends"].size(), 1u);

  // The overview: the session with its state, and a link to its own page.
  const std::string overview = rendered_dom(chromium, server.base());
  for (const char* text : {R"(<a href="/?session=dash-1">Session dash-1</a>)", "ended",
                           "1 hidden window · no tool running"}) {
    EXPECT_NE(overview.find(text), std::string::npos) << text << "\n" << overview;
  }
  EXPECT_EQ(overview.find("<td>HEARTBEAT</td>"), std::string::npos) << overview;

  const std::string dom = rendered_dom(chromium, server.base() + "?session=dash-1");
  ASSERT_NE(dom.find("<main id=\"sessions\">"), std::string::npos) << dom;
  for (const char* text :
       {"Session dash-1", "Answers-e2e", "NS_SHARING_NONE", "ended", "class=\"timeline\"",
        "class=\"tl-snapshot\"", "class=\"tl-finding\"", "class=\"tl-end\"",
        // The specified events read as words, the body as received one click away.
        "Notes (pid 4242) hides a window: Answers-e2e, ", "heartbeat: the agent is alive",
        "1 capture-excluded window: Notes — Answers-e2e", "<summary>as received</summary>"}) {
    EXPECT_NE(dom.find(text), std::string::npos) << text << "\n" << dom;
  }
  // Newest first: the end of the session, then the window, then the handshake.
  const auto end = dom.find("<td>END OF SESSION</td>");
  const auto hidden = dom.find("<td>NEW</td>");
  const auto handshake = dom.find("<td>HEARTBEAT</td>");
  ASSERT_NE(handshake, std::string::npos) << dom;
  EXPECT_LT(end, hidden);
  EXPECT_LT(hidden, handshake);
  EXPECT_EQ(dom.find("tok-d"), std::string::npos);
}

// The tools table holds one row per tool, what runs now first, with how often it was seen; the
// timeline marks a seq that started again.
TEST(Dashboard, FoldsEachToolIntoOneRowAndShadesRestarts) {
  const std::string chromium = find_on_path("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";

  ServerHarness server(std::vector<Credentials>{{"tools-1", "tok-t"}});
  httplib::Client client("127.0.0.1", server.port());
  const auto post = [&](const std::string& body) {
    auto res = client.Post("/api/events/tools-1?token=tok-t", body, "application/json");
    ASSERT_TRUE(res && res->status == 200) << body;
  };
  for (int i = 0; i < 9; ++i) {
    const std::string pid = std::to_string(600 + i);
    post(R"({"type":"REMOTE_CLIENT_HIT","ts":1.0,"pid":)" + pid +
         R"(,"exe":"AnyDesk","reason":"AnyDesk"})");
    post(R"({"type":"REMOTE_CLIENT_GONE","ts":2.0,"pid":)" + pid +
         R"(,"exe":"AnyDesk","reason":"AnyDesk"})");
  }
  post(
      R"({"type":"REMOTE_CLIENT_HIT","ts":3.0,"pid":77,"exe":"VirtualBox VM","reason":"VirtualBox"})");
  post(R"({"type":"HEARTBEAT","seq":1,"ts":4.0})");
  post(R"({"type":"SNAPSHOT","seq":2,"ts":5.0,"windows":[]})");
  post(R"({"type":"HEARTBEAT","seq":1,"ts":6.0})");
  post(R"({"type":"SNAPSHOT_PARTIAL","ts":7.0,"snapshot_seq":2,"listed":600,"left_out":4400})");

  const std::string dom = rendered_dom(chromium, server.base() + "?session=tools-1");
  const auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (auto at = dom.find(text); at != std::string::npos; at = dom.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<tr title=\"AnyDesk: 9 times, last gone "), 1u) << dom;
  EXPECT_EQ(count("<tr title=\"VirtualBox: once, running since "), 1u) << dom;
  EXPECT_LT(dom.find("<td>VirtualBox</td>"), dom.find("<td>AnyDesk</td>"));
  for (const char* text :
       {"<th>running since</th><th>gone at</th>", "running (pid 77)", "<td>9 times</td>",
        "no capture-excluded windows", "AnyDesk has stopped: AnyDesk (pid 608)",
        "class=\"tl-restart\"", "seq went back to 1 after 2", "seq did not increase",
        "snapshot seq 2 was cut to the agent's byte budget: it lists 600 windows and left 4400 "
        "out"}) {
    EXPECT_NE(dom.find(text), std::string::npos) << text << "\n" << dom;
  }
}

// A stored body can hold anything a client sent; whatever cannot be a row is shown as its text,
// and the other sessions and events are shown as usual.
TEST(Dashboard, ShowsEverySessionWhateverTheStoredBodiesHold) {
  const std::string chromium = find_on_path("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";

  ServerHarness server(std::vector<Credentials>{{"odd-1", "tok-o"}, {"fine-2", "tok-f"}});
  httplib::Client client("127.0.0.1", server.port());
  for (
      const char* body :
      {R"({"type":"SNAPSHOT","seq":1,"ts":1.0,"windows":[null,5,{"pid":{"x":1},"title":["T-odd"]}]})",
       R"({"type":"SNAPSHOT","seq":2,"ts":2.0,"windows":"not-a-list"})",
       R"({"type":"REMOTE_CLIENT_HIT","seq":3,"ts":3.0,"pid":"x","exe":null})"}) {
    auto res = client.Post("/api/events/odd-1?token=tok-o", body, "application/json");
    ASSERT_TRUE(res && res->status == 200) << body;
  }
  auto res =
      client.Post("/api/events/fine-2?token=tok-f",
                  R"({"type":"SNAPSHOT","seq":1,"ts":1.0,"windows":[null]})", "application/json");
  ASSERT_TRUE(res && res->status == 200);

  const std::string overview = rendered_dom(chromium, server.base());
  for (const char* text : {"Session odd-1", "Session fine-2", "Updated"}) {
    EXPECT_NE(overview.find(text), std::string::npos) << text << "\n" << overview;
  }
  for (const char* sid : {"odd-1", "fine-2"}) {
    const std::string dom = rendered_dom(chromium, server.base() + "?session=" + sid);
    for (const std::string& text : {std::string("Session ") + sid, std::string("Updated")}) {
      EXPECT_NE(dom.find(text), std::string::npos) << text << "\n" << dom;
    }
    EXPECT_EQ(dom.find("unreachable"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("Cannot show"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("undefined"), std::string::npos) << dom;
    if (std::string(sid) == "odd-1") {
      EXPECT_NE(dom.find("not-a-list"), std::string::npos) << dom;
      EXPECT_NE(dom.find("a body this page cannot read:"), std::string::npos) << dom;
    }
  }
}

// Extension events read as facts in the event log, not as JSON; the body as it arrived stays one
// click away.
TEST(Dashboard, ShowsExtensionEventsReadably) {
  const std::string chromium = find_on_path("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";

  ServerHarness server(std::vector<Credentials>{{"ext-1", "tok-x"}});
  httplib::Client client("127.0.0.1", server.port());
  for (
      const char* body :
      {R"({"type":"SCREEN_RECORDING","ts":1.0,"granted":false})",
       R"({"type":"WINDOW_OWNER","ts":2.0,"pid":4242,"exe":"/Applications/Glass.app",)"
       R"("signature":"adhoc","team_id":"","signing_id":"glass-helper","bundle_id":"dev.glass",)"
       R"("activation_policy":"accessory","on_screen":true,"above_normal":true,"translucent":false})",
       R"({"type":"WINDOW_OWNER","ts":3.0,"pid":77,"exe":"/Applications/Paste.app",)"
       R"("signature":"team","team_id":"ABCDE12345","signing_id":"com.paste","bundle_id":"com.paste",)"
       R"("activation_policy":"regular","on_screen":false,"above_normal":false,"translucent":false})",
       R"({"type":"DISPLAYS","ts":4.0,"displays":[)"
       R"({"id":1,"name":"Color LCD","kind":"built-in","builtin":true,"main":true,"mirror":false,)"
       R"("active":true,"width":3024,"height":1964},)"
       R"({"id":31,"name":"Sidecar Display","kind":"sidecar","builtin":false,"main":false,)"
       R"("mirror":false,"active":true,"width":2732,"height":2048}]})",
       R"({"type":"OUTBOX_DROPPED","ts":5.0,"dropped":45,"refused":2})",
       // The first form, without "refused".
       R"({"type":"OUTBOX_DROPPED","ts":6.0,"dropped":3})"}) {
    auto res = client.Post("/api/events/ext-1?token=tok-x", body, "application/json");
    ASSERT_TRUE(res && res->status == 200) << body;
  }

  const std::string dom = rendered_dom(chromium, server.base() + "?session=ext-1");
  for (const char* text :
       {"Screen Recording NOT allowed", "pid 4242 dev.glass",
        "ad hoc signature, calls itself "
        "glass-helper",
        "no Dock icon (accessory)", "on screen · above normal windows",
        "pid 77 com.paste · Team ID ABCDE12345 (com.paste) · Dock icon",
        "built-in 3024×1964 Color LCD · main", "sidecar 2732×2048 Sidecar Display", "as received",
        "45 extension findings dropped by the agent while the service was out "
        "of reach · 2 findings set aside after the service refused them for "
        "good",
        "3 extension findings dropped by the agent while the service was out of reach"}) {
    EXPECT_NE(dom.find(text), std::string::npos) << text << "\n" << dom;
  }
  EXPECT_EQ(dom.find("Cannot show"), std::string::npos) << dom;
}

// Who listens, which audio devices are virtual and which camera runs, as lines and lists.
TEST(Dashboard, ShowsAudioAndCameraEventsReadably) {
  const std::string chromium = find_on_path("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";

  ServerHarness server(std::vector<Credentials>{{"media-1", "tok-m"}});
  httplib::Client client("127.0.0.1", server.port());
  for (const char* body :
       {R"({"type":"AUDIO_DEVICES","ts":1.0,"devices":[{"name":"BlackHole 2ch",)"
        R"("transport":"virtual","input":true,"output":true}],"default_input":"BlackHole 2ch",)"
        R"("default_input_transport":"virtual","default_input_virtual":true,)"
        R"("input_processes_known":true})",
        R"({"type":"AUDIO_INPUT_START","ts":2.0,"pid":812,"process":"Google Chrome Helper",)"
        R"("bundle_id":"com.google.Chrome.helper","app":"Google Chrome","app_pid":640})",
        R"({"type":"AUDIO_INPUT_STOP","ts":3.0,"pid":900,"process":"Cue",)"
        R"("bundle_id":"com.example.cue","app":"Cue","app_pid":900})",
        R"({"type":"CAMERAS","ts":4.0,"cameras":[{"name":"FaceTime HD Camera","model":"FT",)"
        R"("transport":"built_in","builtin":true,"in_use":false},{"name":"OBS Virtual Camera",)"
        R"("model":"","transport":"unknown","builtin":false,"in_use":true}],)"
        R"("dal_plugins":[],"dal_plugins_known":true})"}) {
    auto res = client.Post("/api/events/media-1?token=tok-m", body, "application/json");
    ASSERT_TRUE(res && res->status == 200) << body;
  }

  const std::string dom = rendered_dom(chromium, server.base() + "?session=media-1");
  for (const char* text :
       {"BlackHole 2ch (virtual, input+output)",
        "default input: BlackHole 2ch \u2014 a VIRTUAL device",
        "Google Chrome (pid 640) through Google Chrome Helper [pid 812, com.google.Chrome.helper] "
        "started reading the microphone",
        "Cue [pid 900, com.example.cue] stopped reading the microphone",
        "FaceTime HD Camera (built-in)", "OBS Virtual Camera (NOT built-in, unknown) \u2014 IN USE",
        "no DAL camera plug-in installed"}) {
    EXPECT_NE(dom.find(text), std::string::npos) << text << "\n" << dom;
  }
  EXPECT_EQ(dom.find("Cannot show"), std::string::npos) << dom;
}

}  // namespace
}  // namespace velmora::e2e
